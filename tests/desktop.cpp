/*
 * Runs the real programs on a virtual X display and compares what their windows show with expected
 * pictures. start_display has to come first: it puts the display's number into this process's
 * environment, from which the programs and the X tools run through shell inherit it. launch adds
 * to start a wait for the window id, which capture and window_exists need. sample turns a capture
 * into the same rows of RGB triples that colours_of makes from a snap, so that differing_pixels
 * can compare the two. wait_exit and kill_program collect the ended process and set its pid to -1.
 */
#include "tests/desktop.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pc/machine/machine.h"
#include "tests/picture.h"

namespace fs = std::filesystem;

namespace {

// Stays -1 until the fork. stop_display signals only a positive value, because kill with -1 would
// reach every process this user may signal.
pid_t xvfb = -1;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Works only while a test is running, since the folder is named after it, as in
// "Suite.Name.pixorb.1". The serial number keeps apart two starts of one program in one test. It
// begins again with each process, so a folder left by an earlier run is emptied first.
std::string test_dir(const std::string& program)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static int serial = 0;
    const fs::path dir = fs::current_path() / "windows" /
        (std::string(info->test_suite_name()) + "." + info->name() + "." + program + "." + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

} // namespace

std::string shell(const std::string& command, int seconds)
{
    // An X client can wait for ever on a display that another client holds
    // grabbed (ImageMagick's import now and then does): each command is
    // bounded, so a stuck one fails its test instead of hanging the run.
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote in the command closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char ch : command)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += "'";
    // At the limit timeout sends SIGTERM, and SIGKILL two seconds later to a command that ignores
    // it.
    const std::string bounded = "timeout -k 2 " + std::to_string(seconds) + " sh -c " + quoted;
    std::string out;
    FILE* f = popen(bounded.c_str(), "r");
    if (!f)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    // The exit status is dropped, so callers can judge a command only by its output or the files
    // it leaves.
    pclose(f);
    return out;
}

void start_display()
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // The write end of the pipe stays open across exec, and Xvfb writes the display number it
        // chose there. Without -noreset the server would reset whenever its last client left,
        // which can happen after each xdotool call.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file if Xvfb
    // died.
    close(fds[1]);
    // Xvfb writes the number and the newline apart, and dies if the pipe is
    // closed between the two: read up to the newline.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    ASSERT_EQ(c, '\n') << "Xvfb did not start (is the xvfb package installed?)";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    // A Wayland display, or a script that makes the program run headless, could keep its window
    // off this display.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("PIXORB_SCRIPT");
    unsetenv("PIXORB_RECORD");
}

void stop_display()
{
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
}

Program start(const std::string& name, const std::string& env, const std::string& stderr_to, const std::string& path)
{
    Program p;
    p.dir = test_dir(name);
    const std::string file = path.empty() ? PIXORB_BIN_DIR "/" + name : path;
    // Put the user's pointer back in the middle of the display each time.
    shell("xdotool mousemove 640 512");
    p.pid = fork();
    if (p.pid == 0) {
        if (chdir(p.dir.c_str()) != 0)
            _exit(126);
        // Words are split at white space, so a value cannot contain any. Only the first = divides:
        // A=b=c sets A to b=c.
        std::istringstream words(env);
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            setenv(word.substr(0, eq).c_str(), word.substr(eq + 1).c_str(), 1);
        }
        // This comes after chdir, so a relative stderr_to lands in the program's own folder.
        if (stderr_to == "-")
            close(2);
        else if (!stderr_to.empty() && !freopen(stderr_to.c_str(), "w", stderr))
            _exit(126);
        execl(file.c_str(), file.substr(file.rfind('/') + 1).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return p;
}

Program launch(const std::string& name, const std::string& env, const std::string& stderr_to, const std::string& path)
{
    Program p = start(name, env, stderr_to, path);
    // Up to 100 searches with 50 ms between them, so at least five seconds before giving up. The
    // first id found is taken.
    for (int i = 0; i < 100 && p.window.empty(); ++i) {
        std::istringstream ids(shell("xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null"));
        ids >> p.window;
        if (p.window.empty())
            sleep_ms(50);
    }
    return p;
}

int wait_exit(Program& p, int ms)
{
    for (int waited = 0; p.pid > 0; waited += 10) {
        int status = 0;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
            p.pid = -1;
            // A death by signal n is reported as 128 + n, so SIGKILL gives 137 and cannot be taken
            // for an ordinary small status.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (waited >= ms)
            return -1;
        sleep_ms(10);
    }
    return -1;
}

void kill_program(Program& p)
{
    if (p.pid > 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
        p.pid = -1;
    }
}

bool window_exists(const Program& p)
{
    return shell("xwininfo -id " + p.window + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

Capture capture(const Program& p)
{
    Capture c;
    const std::string file = p.dir + "/capture.png";
    // Without this, a failed import would leave the previous capture to be read as the new one.
    std::filesystem::remove(file);
    shell("import -window " + p.window + " 'png:" + file + "' 2>/dev/null", 10);
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return c;
    // The format must be set before PNG_IMAGE_SIZE, which counts bytes by it: three for each
    // pixel.
    image.format = PNG_FORMAT_RGB;
    c.width = static_cast<int>(image.width);
    c.height = static_cast<int>(image.height);
    c.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, c.rgb.data(), 0, nullptr))
        c = Capture {};
    return c;
}

Rect lit_box(const Capture& c)
{
    // The box starts inside out. If nothing is lit it stays so, and a capture 640 wide gives w =
    // -1 - 640 + 1 = -640, which sample rejects.
    int x0 = c.width, y0 = c.height, x1 = -1, y1 = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (const uint8_t* px = c.at(x, y); px[0] | px[1] | px[2]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rect shown_at(const Capture& c)
{
    // Multiplied out to avoid division: 640 x 480 gives 1920 on both sides, while 1280 x 1024
    // gives 3840 and 4096 and falls through to the lit box.
    if (c.width * 3 == c.height * 4)
        return {0, 0, c.width, c.height};
    return lit_box(c);
}

void pixel_centre(const Rect& r, int col, int row, int& x, int& y)
{
    // The half aims at the middle of the pixel. With r.w = 640 and 320 columns, column 0 maps to 1
    // and column 319 to 639, still inside the window.
    x = r.x + static_cast<int>((col + 0.5) * r.w / pc::width);
    y = r.y + static_cast<int>((row + 0.5) * r.h / pc::height);
}

std::vector<uint8_t> sample(const Capture& c)
{
    std::vector<uint8_t> out;
    if (c.width == 0)
        return out;
    const Rect r = shown_at(c);
    if (r.w <= 0 || r.h <= 0)
        return out;
    for (int row = 0; row < pc::height; ++row)
        for (int col = 0; col < pc::width; ++col) {
            int x = 0, y = 0;
            pixel_centre(r, col, row, x, y);
            out.insert(out.end(), c.at(x, y), c.at(x, y) + 3);
        }
    return out;
}

std::vector<uint8_t> colours_of(const std::string& png)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(pc::width) * pc::height), out;
    uint8_t rgb[256][3];
    if (!read_png(png, pixels.data(), rgb))
        return out;
    for (uint8_t p : pixels)
        out.insert(out.end(), rgb[p], rgb[p] + 3);
    return out;
}

int differing_pixels(const std::string& name, const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
    int skip_x0, int skip_y0, int skip_x1, int skip_y1)
{
    // A failed capture samples as empty, so against a full picture it counts as 64000 differing
    // pixels, and no files are written.
    if (actual.size() != expected.size())
        return pc::width * pc::height;
    int differ = 0;
    for (int i = 0; i < pc::width * pc::height; ++i) {
        const int x = i % pc::width, y = i / pc::width;
        // Both ends of the skipped box are included. The default end of -1 lies before the first
        // pixel, so nothing is skipped.
        if (x >= skip_x0 && x <= skip_x1 && y >= skip_y0 && y <= skip_y1)
            continue;
        const auto at = static_cast<size_t>(i) * 3;
        differ += memcmp(&actual[at], &expected[at], 3) != 0;
    }
    if (differ) {
        for (const auto& [suffix, pixels] :
            {std::pair {".actual.png", &actual}, std::pair {".expected.png", &expected}}) {
            png_image image {};
            image.version = PNG_IMAGE_VERSION;
            image.width = pc::width;
            image.height = pc::height;
            image.format = PNG_FORMAT_RGB;
            png_image_write_to_file(&image, (name + suffix).c_str(), 0, pixels->data(), 0, nullptr);
        }
    }
    return differ;
}

std::string headless_snap(const std::string& name, const std::string& script_before, const std::string& dir)
{
    const std::string script = dir + "/headless.txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program reads it. script_before must end with its own newline.
    std::ofstream(script) << script_before << "snap headless.png\n";
    shell("cd '" + dir + "' && PIXORB_SCRIPT=headless.txt " PIXORB_BIN_DIR "/" + name + " </dev/null");
    return dir + "/headless.png";
}

long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name, field 2, stands in brackets and may itself hold spaces or brackets, so
    // counting starts after the last one. Skipping two characters lands on field 3; user and
    // system time are fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stol(f);
        if (i == 15)
            stime = std::stol(f);
    }
    return utime + stime;
}
