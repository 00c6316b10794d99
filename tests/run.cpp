/*
 * Runs programs through a shell in a folder named after the current test, and gathers their exit
 * status, standard output and standard error. The run functions differ in the shell words they
 * place around the program's name, and all of them go through launch, which empties the folder
 * before it writes the script and starts the command. Runs within one test therefore share one
 * folder, and each start removes what the run before it left there.
 */
#include "tests/run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/picture.h"

namespace fs = std::filesystem;

namespace {

std::string fresh_dir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    const fs::path dir = fs::current_path() / "runs" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

Outcome launch(
    const std::string& program, const std::string& script, const std::string& how, const std::string& args = "")
{
    Outcome r;
    r.dir = fresh_dir();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the shell starts.
    std::ofstream(r.dir + "/script.txt") << script;
    const std::string command =
        "cd '" + r.dir + "' && " + how + " " + program_path(program) + " " + args + " 2>err.txt";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return r;
    char buffer[4096];
    // Reading to the end of the pipe before pclose keeps a program with much output from losing
    // its reader halfway.
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        r.out.append(buffer, n);
    const int status = pclose(out);
    // A death by signal is reported as 128 plus the signal's number, as a shell does: SIGSEGV, 11,
    // gives 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(r.dir + "/err.txt");
    return r;
}

} // namespace

std::string program_path(const std::string& program)
{
    const std::string emulator = PIXORB_EMULATOR;
    return (emulator.empty() ? "" : emulator + " ") + PIXORB_BIN_DIR "/" + program;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run(const std::string& program, const std::string& script, const std::string& env, const std::string& setup)
{
    // env stands after the default PIXORB_SCRIPT, and the shell keeps the last assignment of a
    // name, so env can name another script.
    return launch(
        program, script, (setup.empty() ? "" : setup + " && ") + "PIXORB_SCRIPT=script.txt " + env + " </dev/null");
}

Outcome run_as(const std::string& program, const std::string& script, const std::string& how)
{
    return launch(program, script, how);
}

Outcome run_stdin(const std::string& program, const std::string& script)
{
    return launch(program, script, "PIXORB_SCRIPT=- <script.txt");
}

Outcome run_args(const std::string& program, const std::string& args, const std::string& script, const std::string& env)
{
    Outcome r = launch(program, script,
        "env -u PIXORB_SCRIPT -u PIXORB_PLAY -u PIXORB_RECORD -u DISPLAY -u WAYLAND_DISPLAY " + env,
        "</dev/null >out.txt " + args);
    r.out = slurp(r.dir + "/out.txt");
    return r;
}

Snap snap(const Outcome& r, const std::string& file)
{
    Snap s;
    s.pixels.resize(size_t {320} * 200);
    EXPECT_TRUE(read_png(r.dir + "/" + file, s.pixels.data(), s.rgb)) << "cannot read " << file;
    return s;
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A folder is listed in no fixed order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}
