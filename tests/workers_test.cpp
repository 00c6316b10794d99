// The sweep's helper threads in the real programs: as many threads as the
// processors the process may use, none at all on one, and no more after
// hundreds of pictures.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "render/render.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> allowed_processors()
{
    cpu_set_t set;
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    return cpus;
}

// Starts program on the given processors (all of this process's when empty)
// with a script that snaps ready.png at the first poll after the given lines
// and then waits for ever; counts the program's threads once the snap is
// there, and ends it.
int threads_while_waiting(const std::string& program, const std::string& lines, const std::vector<int>& cpus)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::current_path() / "runs" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << lines << "snap ready.png\nwait 1000000000000\n";
    const std::string bin = PIXORB_BIN_DIR "/" + program, where = dir.string();
    char script[] = "PIXORB_SCRIPT=script.txt";
    char* const env[] = {script, nullptr};
    char* const argv[] = {const_cast<char*>(bin.c_str()), nullptr};
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus)
        CPU_SET(c, &set);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(where.c_str()) != 0 || (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0))
            _exit(127);
        execve(bin.c_str(), argv, env);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (!fs::exists(dir / "ready.png") && waitpid(pid, &status, WNOHANG) == 0 &&
        std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int threads = -1;
    if (fs::exists(dir / "ready.png")) {
        const auto tasks = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task");
        threads = static_cast<int>(std::distance(begin(tasks), end(tasks)));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return threads;
}

// Under an emulator the process's threads are the emulator's own.
bool emulated() { return std::string(PIXORB_EMULATOR) != ""; }

std::string clicks(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "mouse " + std::to_string(i * 37 % 624) + " " + std::to_string(i * 53 % 190) + "; down left\nup left\n";
    return s;
}

TEST(Workers, OneProcessorMeansNoHelperThread)
{
    if (emulated())
        GTEST_SKIP() << "the threads of an emulated program are the emulator's";
    const std::vector<int> cpus = allowed_processors();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(threads_while_waiting("pixorb", "", {cpus[0]}), 1);
    EXPECT_EQ(threads_while_waiting("pixorb3", clicks(3), {cpus.back()}), 1);
}

TEST(Workers, AThreadForEachProcessorTheProcessMayUse)
{
    if (emulated())
        GTEST_SKIP() << "the threads of an emulated program are the emulator's";
    const std::vector<int> cpus = allowed_processors();
    if (cpus.size() < 2)
        GTEST_SKIP() << "one processor only";
    EXPECT_EQ(threads_while_waiting("pixorb", "", {cpus[0], cpus[1]}), 2);
    EXPECT_EQ(threads_while_waiting("pixorb4", "", {}), sweep_threads());
}

TEST(Workers, ThreeHundredPicturesLeaveNoThreadBehind)
{
    if (emulated())
        GTEST_SKIP() << "the threads of an emulated program are the emulator's";
    const std::vector<int> cpus = allowed_processors();
    const std::vector<int> two(cpus.begin(), cpus.begin() + std::min<size_t>(cpus.size(), 2));
    EXPECT_EQ(threads_while_waiting("pixorb3", clicks(300), two), static_cast<int>(two.size()));
    EXPECT_EQ(threads_while_waiting("pixorb3", clicks(300), {}), sweep_threads());
}

} // namespace
