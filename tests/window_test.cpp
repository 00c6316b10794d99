// The programs in a real window on an Xvfb display, driven with xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/desktop.h"
#include "tests/run.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Desktop : ::testing::Environment {
    void SetUp() override { start_display(); }
    void TearDown() override { stop_display(); }
};
const auto* desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Checks until done() holds or the time runs out; whether it came to hold.
template <class Done> bool eventually(Done done, int ms = 5000)
{
    for (const auto end = Clock::now() + std::chrono::milliseconds(ms);; sleep_ms(20)) {
        if (done())
            return true;
        if (Clock::now() >= end)
            return false;
    }
}

int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Waits until the session the program is recording holds what at least n
// times: the input has been taken at a poll (the record is written as it goes).
bool recorded(const Program& p, const std::string& what, int n = 1)
{
    return eventually([&] { return occurrences(slurp(p.dir + "/session.txt"), what) >= n; });
}

// Waits for a snap that Print Screen saves in the program's folder.
bool saved(const Program& p, const std::string& file)
{
    return eventually([&] { return std::filesystem::exists(p.dir + "/" + file); });
}

// Captures until the window shows the expected picture (outside an optional
// box), or the time runs out; returns the last difference count.
int settle(
    const Program& p, const std::vector<uint8_t>& want, int ms = 5000, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    int differ = -1;
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        differ = differing_pixels(p.dir + "/window", sample(capture(p)), want, x0, y0, x1, y1);
        if (differ == 0)
            return 0;
        sleep_ms(50);
    }
    return differ;
}

// Moves the user's pointer over the centre of screen pixel (col, row).
void point_at(const Program& p, int col, int row)
{
    // The window's size, much quicker to ask than a capture.
    std::istringstream geometry(shell("xdotool getwindowgeometry --shell " + p.window));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
    }
    // The picture fills a 4:3 window, the only kind pointed into.
    EXPECT_EQ(width * 3, height * 4) << "pointing into a letterboxed window";
    int x = 0, y = 0;
    pixel_centre({0, 0, width, height}, col, row, x, y);
    shell("xdotool mousemove --window " + p.window + " " + std::to_string(x) + " " + std::to_string(y));
}

void key(const std::string& name) { shell("xdotool key " + name); }

TEST(Window, ShowsTheExactPictureAndEndsOnAKey)
{
    for (const char* name : {"pixorb", "pixorb2"}) {
        const auto start = Clock::now();
        Program p = launch(name);
        ASSERT_FALSE(p.window.empty()) << name << " opened no window";
        const auto want = colours_of(headless_snap(name, "", p.dir));
        EXPECT_EQ(settle(p, want), 0) << name;
        std::printf("%s: whole picture on screen %lld ms after launch\n", name,
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
        const Capture c = capture(p);
        EXPECT_EQ(c.width, 960);
        EXPECT_EQ(c.height, 720);
        EXPECT_EQ(shell("xdotool getwindowname " + p.window), std::string(name) + "\n");
        key("a");
        EXPECT_EQ(wait_exit(p, 3000), 0) << name;
        EXPECT_FALSE(window_exists(p)) << name;
        kill_program(p);
    }
}

TEST(Window, ResizedWindowsLetterboxThePictureAt4To3)
{
    Program p = launch("pixorb2");
    ASSERT_FALSE(p.window.empty());
    const auto want = colours_of(headless_snap("pixorb2", "", p.dir));
    // Every edge of this picture has a lit pixel, so the lit box in the window
    // is where the picture is shown.
    Capture whole {320, 200, want};
    const Rect all = lit_box(whole);
    ASSERT_EQ(all.x, 0);
    ASSERT_EQ(all.y, 0);
    ASSERT_EQ(all.w, 320);
    ASSERT_EQ(all.h, 200);
    for (const auto& [w, h] : {std::pair {1000, 500}, std::pair {480, 800}, std::pair {641, 401}}) {
        shell("xdotool windowsize --sync " + p.window + " " + std::to_string(w) + " " + std::to_string(h));
        EXPECT_EQ(settle(p, want), 0) << w << 'x' << h;
        const Capture c = capture(p);
        ASSERT_EQ(c.width, w);
        ASSERT_EQ(c.height, h);
        const Rect r = lit_box(c);
        EXPECT_NEAR(static_cast<double>(r.w) / r.h, 4.0 / 3.0, 0.01) << w << 'x' << h;
        EXPECT_TRUE((r.w == w && r.x == 0) || (r.h == h && r.y == 0)) << "as large as fits at " << w << 'x' << h;
        EXPECT_LE(std::abs(r.x - (w - r.x - r.w)), 1) << "centred across at " << w << 'x' << h;
        EXPECT_LE(std::abs(r.y - (h - r.y - r.h)), 1) << "centred down at " << w << 'x' << h;
    }
    kill_program(p);
}

// A window manager (openbox) on the display for as long as it lives, ready
// once it has said so on the root window.
struct WindowManager {
    pid_t pid = fork();
    WindowManager()
    {
        if (pid == 0) {
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
        eventually([] { return shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }
    // Stops it between two of its grabs of the display: stopped while it
    // held one, every other client would wait until it went on.
    void stop() const
    {
        const bool stopped = eventually(
            [&] {
                kill(pid, SIGSTOP);
                if (shell("xprop -root _NET_SUPPORTING_WM_CHECK", 2).find("window id") != std::string::npos)
                    return true;
                kill(pid, SIGCONT);
                return false;
            },
            20000);
        EXPECT_TRUE(stopped) << "the display stayed grabbed";
    }
    ~WindowManager()
    {
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        shell("xprop -root -remove _NET_SUPPORTING_WM_CHECK");
    }
};

TEST(Window, UnderAWindowManagerFullscreenMinimisingAndResizingLoseNoPixelAndClosingEnds)
{
    // Fullscreen and minimising need a window manager, as on a desktop.
    const WindowManager wm;
    Program p = launch("pixorb2");
    ASSERT_FALSE(p.window.empty());
    // Fired as soon as the window shows: on a fast machine the sweep may
    // already be over, so the picture must survive either way.
    shell("xdotool windowsize " + p.window + " 700 500; xdotool windowminimize --sync " + p.window +
        "; xdotool windowmap --sync " + p.window + "; xdotool windowfocus --sync " + p.window +
        "; xdotool key alt+Return");
    const auto want = colours_of(headless_snap("pixorb2", "", p.dir));
    EXPECT_EQ(settle(p, want), 0);
    const Capture full = capture(p);
    EXPECT_EQ(full.width, 1280) << "fullscreen";
    EXPECT_EQ(full.height, 1024) << "fullscreen";
    key("alt+Return");
    EXPECT_TRUE(eventually([&] { return capture(p).width < 1280; })) << "back in a window";
    EXPECT_EQ(settle(p, want), 0);
    key("alt+F4"); // the window manager asks the window to close
    EXPECT_EQ(wait_exit(p, 3000), 0) << "closing the window ends the program";
    kill_program(p);
}

TEST(Window, LoneModifiersPrintScreenAndF12DoNotEndTheProgram)
{
    Program p = launch("pixorb");
    ASSERT_FALSE(p.window.empty());
    const std::string snap = headless_snap("pixorb", "", p.dir);
    ASSERT_EQ(settle(p, colours_of(snap)), 0);
    for (const char* k : {"shift", "ctrl", "alt", "super", "Print"})
        key(k);
    ASSERT_TRUE(saved(p, "pixorb-0001.png"));
    // A key reaches the program at the poll that takes it, and the program ends
    // there: a snap saved at a later poll shows that the keys before it did not.
    key("F12");
    ASSERT_TRUE(saved(p, "pixorb-0002.png")) << "F12 saves too, and the program went on polling";
    EXPECT_EQ(wait_exit(p, 0), -1) << "still running";
    for (const char* file : {"pixorb-0001.png", "pixorb-0002.png"}) {
        const auto colours = colours_of(p.dir + "/" + file);
        EXPECT_EQ(differing_pixels(p.dir + "/" + file, colours, colours_of(snap)), 0) << file;
    }
    const std::string title = shell("xdotool getwindowname " + p.window);
    EXPECT_NE(title.find("saved pixorb-0002.png"), std::string::npos) << title;
    key("Return");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    kill_program(p);
}

// Presses Print Screen and waits for the title to tell what became of it;
// "" if it does not within seconds, or the window has gone.
std::string print_screen(const Program& p)
{
    key("Print");
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end; sleep_ms(5)) {
        std::string title = shell("xdotool getwindowname " + p.window + " 2>/dev/null");
        if (title.empty() || title.find(": saved ") != std::string::npos ||
            title.find(": cannot ") != std::string::npos)
            return title; // "" once the window is gone
    }
    return "";
}

TEST(Window, PrintScreenTakesTheFirstFreeNameAndLeavesEveryOtherAlone)
{
    const struct {
        const char* setup; // a shell command run in the program's folder
        const char* title; // after "pixorb: "
        const char* saved; // where the picture lands ("" nowhere)
        const char* err; // on standard error
    } cases[] = {
        {"seq -f 'pixorb-%04g.png' 1 500 | xargs sh -c 'for f; do echo old >$f; done' -", "saved pixorb-0501.png",
            "pixorb-0501.png", ""},
        {"echo old >pixorb-0001.png && chmod 0444 pixorb-0001.png && mkdir pixorb-0002.png && ln -s pixorb-0001.png "
         "pixorb-0003.png",
            "saved pixorb-0004.png", "pixorb-0004.png", ""},
        {"ln -s picture.png pixorb-0001.png", "saved pixorb-0001.png", "picture.png", ""},
        {"ln -s /dev/null pixorb-0001.png", "saved pixorb-0001.png", "", ""},
        {"seq -f 'pixorb-%04g.png' 1 9999 | xargs sh -c 'for f; do echo old >$f; done' -",
            "cannot save: every name from pixorb-0001.png to -9999.png is taken", "",
            "pixorb: cannot save: every name from pixorb-0001.png to -9999.png is taken\n"},
    };
    for (const auto& t : cases) {
        Program p = launch("pixorb", "", "err.txt");
        ASSERT_FALSE(p.window.empty());
        const auto want = colours_of(headless_snap("pixorb", "", p.dir));
        ASSERT_EQ(settle(p, want), 0);
        shell("cd '" + p.dir + "' && " + t.setup);
        const std::string others = "cd '" + p.dir + "' && find . -maxdepth 1 -type f -name 'pixorb-*' ! -name '" +
            t.saved + "' | sort | xargs -r md5sum";
        const std::string before = shell(others);
        const auto start = Clock::now();
        const std::string title = print_screen(p);
        std::printf("%s: Print Screen answered in %.1f ms\n", t.setup,
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(title, std::string("pixorb: ") + t.title + "\n") << t.setup;
        if (*t.saved) {
            EXPECT_EQ(differing_pixels(p.dir + "/" + t.saved, colours_of(p.dir + "/" + t.saved), want), 0) << t.setup;
        }
        EXPECT_EQ(shell(others), before) << t.setup << ": an existing file was changed";
        EXPECT_EQ(shell("cd '" + p.dir + "' && ls -a | grep -c '^\\.pixorb-'"), "0\n") << t.setup;
        key("Return");
        EXPECT_EQ(wait_exit(p, 3000), 0) << t.setup;
        EXPECT_EQ(shell("cat '" + p.dir + "/err.txt'"), t.err) << t.setup;
        kill_program(p);
    }
}

TEST(Window, PrintScreenSavesOnAFileSystemWithoutHardLinks)
{
    // FAT through FUSE, where link() is refused: the program runs there.
    const std::string fat = std::filesystem::current_path() / "windows" / "fat";
    shell("umount '" + fat + "/m' 2>/dev/null; rm -rf '" + fat + "'; mkdir -p '" + fat + "/m'");
    if (shell("cd '" + fat + "' && truncate -s 2M fat.img && mkfs.vfat fat.img >/dev/null && " +
            "fusefat -o rw+ fat.img m >/dev/null 2>&1 && echo old >m/pixorb-0001.png && echo ok") != "ok\n")
        GTEST_SKIP() << "cannot mount a FAT file system here (needs root, /dev/fuse, fusefat and dosfstools)";
    std::ofstream(fat + "/pixorb") << "#!/bin/sh\ncd '" << fat << "/m' && exec " PIXORB_BIN_DIR "/pixorb\n";
    std::filesystem::permissions(fat + "/pixorb", std::filesystem::perms::owner_all);
    Program p = launch("pixorb", "", "err.txt", fat + "/pixorb");
    ASSERT_FALSE(p.window.empty());
    const auto want = colours_of(headless_snap("pixorb", "", p.dir));
    ASSERT_EQ(settle(p, want), 0);
    EXPECT_EQ(print_screen(p), "pixorb: saved pixorb-0002.png\n");
    key("Return");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    EXPECT_EQ(shell("cat '" + p.dir + "/err.txt'"), "");
    EXPECT_EQ(differing_pixels(p.dir + "/fat", colours_of(fat + "/m/pixorb-0002.png"), want), 0);
    EXPECT_EQ(shell("cd '" + fat + "/m' && cat pixorb-0001.png && ls -A"), "old\npixorb-0001.png\npixorb-0002.png\n");
    kill_program(p);
    shell("umount '" + fat + "/m'");
}

// Print Screen in a program started through a link with a name of length bytes.
void expect_print_screen_named(size_t length)
{
    const std::string links = std::filesystem::current_path() / "windows" / "names";
    std::filesystem::create_directories(links);
    const std::string name(length, 'p'), file = name + "-0001.png", link = links + '/' + name;
    const bool fits = file.size() <= 255;
    const std::string said = fits ? "saved " + file : "cannot save " + file + ": File name too long";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(PIXORB_BIN_DIR "/pixorb", link);
    Program p = launch("pixorb", "", "err.txt", link);
    ASSERT_FALSE(p.window.empty()) << length;
    EXPECT_EQ(print_screen(p), name + ": " + said + '\n') << length;
    std::error_code error;
    EXPECT_EQ(std::filesystem::exists(p.dir + "/" + file, error), fits) << length << ' ' << error.message();
    key("Return");
    EXPECT_EQ(wait_exit(p, 3000), 0) << length;
    EXPECT_EQ(shell("cat '" + p.dir + "/err.txt'"), fits ? "" : name + ": " + said + '\n') << length;
    kill_program(p);
}

TEST(Window, PrintScreenNamesFollowTheProgramsNameOfAnyLength)
{
    for (const size_t length : {size_t {246}, size_t {250}})
        expect_print_screen_named(length);
}

TEST(Window, AltEnterNeverReachesTheProgramEvenWhenAltWentDownBeforeTheWindowHadFocus)
{
    // Stopped, the program stands for one too busy to read its events: by
    // the time it reads the focus change, Alt is up again, but Return came
    // with Alt held.
    Program p = launch("pixorb2", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(p.window.empty());
    ASSERT_EQ(settle(p, colours_of(headless_snap("pixorb2", "", p.dir))), 0);
    std::string root = shell("xwininfo -root | awk '/Window id/ {print $4}'");
    root.pop_back();
    for (int round = 0; round < 3; ++round) {
        kill(p.pid, SIGSTOP);
        shell("xdotool windowfocus " + root + " keydown alt windowfocus " + p.window +
            " keydown Return keyup Return keyup alt");
        kill(p.pid, SIGCONT);
    }
    // Print Screen comes after those keys, so they have all been handled once it is saved.
    EXPECT_EQ(print_screen(p), "pixorb2: saved pixorb2-0001.png\n");
    key("a");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    kill_program(p);
    EXPECT_EQ(shell("cd '" + p.dir + "' && grep -oE '(^|; )key$|^snap .*' session.txt | sed 's/^; //'"),
        "snap pixorb2-0001.png\nkey\n");
}

TEST(Window, CtrlCEndsItAtOnceWithStatus0)
{
    for (const char* name : {"pixorb2", "pixorb3"}) {
        Program p = launch(name);
        ASSERT_FALSE(p.window.empty());
        kill(p.pid, SIGINT);
        EXPECT_EQ(wait_exit(p, 1000), 0) << name;
        EXPECT_FALSE(window_exists(p));
        kill_program(p);
    }
}

TEST(Window, SigtermAndSigintEndItWhileTheWindowManagerIsStoppedBeforeTheWindowIsUp)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        const WindowManager wm;
        wm.stop();
        // The window is made, but not shown until the window manager lets it.
        Program p = start("pixorb3");
        EXPECT_TRUE(eventually([&] { return !shell("xdotool search --pid " + std::to_string(p.pid)).empty(); }));
        EXPECT_EQ(wait_exit(p, 0), -1) << "still starting";
        kill(p.pid, signal);
        EXPECT_EQ(wait_exit(p, 1000), 0) << strsignal(signal);
        kill_program(p);
    }
}

TEST(Window, SigtermEndsItWhileTheRecordWaitsForAReaderOfItsFifo)
{
    const std::string fifo = ::testing::TempDir() + "record.fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Program p = launch("pixorb4", "PIXORB_RECORD=" + fifo, "err.txt");
    ASSERT_FALSE(p.window.empty());
    EXPECT_EQ(wait_exit(p, 0), -1) << "waiting to open the record";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(wait_exit(p, 1000), 0);
    EXPECT_EQ(slurp(p.dir + "/err.txt"), "");
    kill_program(p);
    std::filesystem::remove(fifo);
}

TEST(Window, PrintScreenIntoAFifoThatNobodyReadsGivesUpAndSigtermEndsItAtOnce)
{
    Program p = launch("pixorb2", "", "err.txt");
    ASSERT_FALSE(p.window.empty());
    // A reader that never reads, and a pipe already full.
    const std::string fifo = p.dir + "/pixorb2-0001.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        if (open(fifo.c_str(), O_RDONLY) >= 0)
            pause();
        _exit(0);
    }
    int fill = -1;
    ASSERT_TRUE(eventually([&] { return (fill = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    const std::string block(4096, 'x');
    while (write(fill, block.data(), block.size()) > 0) { }
    key("Print");
    const std::string said =
        "pixorb2: cannot save pixorb2-0001.png: nothing reads what is written into it (given up after a second)\n";
    EXPECT_TRUE(eventually([&] { return slurp(p.dir + "/err.txt") == said; })) << slurp(p.dir + "/err.txt");
    EXPECT_TRUE(window_exists(p)) << "the session goes on";
    // Once more, and a signal while it waits.
    key("Print");
    kill(p.pid, SIGTERM);
    EXPECT_EQ(wait_exit(p, 1000), 0);
    kill_program(p);
    close(fill);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
}

TEST(Window, UnderAFileSizeLimitPrintScreenAndTheRecordFailAndTheSessionGoesOn)
{
    // The limit falls on the program: set around its start only.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Program p = launch("pixorb4", "PIXORB_RECORD=session.txt", "err.txt");
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(p.window.empty());
    key("Print");
    const std::string snap = "pixorb4: cannot save pixorb4-0001.png: File too large\n";
    EXPECT_TRUE(eventually([&] { return slurp(p.dir + "/err.txt") == snap; })) << slurp(p.dir + "/err.txt");
    const std::string record =
        "pixorb4: cannot write the record session.txt: File too large; the session goes on unrecorded\n";
    for (int x = 100; x < 300 && slurp(p.dir + "/err.txt") != snap + record; x += 10)
        point_at(p, x, 100);
    EXPECT_TRUE(eventually([&] { return slurp(p.dir + "/err.txt") == snap + record; })) << slurp(p.dir + "/err.txt");
    EXPECT_TRUE(window_exists(p)) << "the session goes on";
    const std::string kept = slurp(p.dir + "/session.txt");
    EXPECT_LE(kept.size(), 300U);
    EXPECT_EQ(kept.back(), '\n') << "whole lines only:\n" << kept;
    shell("xdotool click 1");
    EXPECT_EQ(wait_exit(p, 3000), 3);
    kill_program(p);
}

TEST(Window, AWindowThatAnotherClientDestroysIsClosed)
{
    for (const bool managed : {false, true}) {
        std::optional<WindowManager> wm;
        if (managed)
            wm.emplace();
        Program p = launch("pixorb2", "", "err.txt");
        ASSERT_FALSE(p.window.empty());
        shell("xdotool windowclose " + p.window);
        EXPECT_EQ(wait_exit(p, 3000), 0) << (managed ? "with" : "without") << " a window manager";
        EXPECT_EQ(slurp(p.dir + "/err.txt"), "") << (managed ? "with" : "without") << " a window manager";
        kill_program(p);
    }
}

TEST(Window, WaitingCostsAlmostNoCpu)
{
    // Every program waits by polling as fast as it can, and every poll goes to
    // the same window code, which sleeps when there is nothing to do. The
    // explorer waits with the driver's arrow shown, so each of its polls also
    // checks the pointer for something new to show: the most work an idle poll
    // does.
    Program p = launch("pixorb3");
    ASSERT_FALSE(p.window.empty());
    ASSERT_EQ(settle(p, colours_of(headless_snap("pixorb3", "", p.dir)), 5000, 160, 100, 171, 117), 0);
    const long before = cpu_ticks(p.pid);
    const auto start = Clock::now();
    sleep_ms(2000); // the time measured over, not a wait for anything
    const long used = cpu_ticks(p.pid) - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double share = used / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("pixorb3: %.2f%% of a core while waiting\n", 100 * share);
    EXPECT_LT(share, 0.02);
    kill_program(p);
}

TEST(Window, WithoutADisplayItSaysSoAndExits1)
{
    const std::string out = shell("cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY -u PIXORB_SCRIPT " PIXORB_BIN_DIR
                                  "/pixorb3 2>&1; echo status=$?");
    EXPECT_NE(out.find("pixorb3: cannot open a window"), std::string::npos) << out;
    EXPECT_NE(out.find("--script FILE"), std::string::npos) << out;
    EXPECT_NE(out.find("PIXORB_SCRIPT"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
    const std::string bad = shell("cd /tmp && DISPLAY=:9999 " PIXORB_BIN_DIR "/pixorb 2>&1; echo status=$?");
    EXPECT_NE(bad.find("pixorb: cannot open a window"), std::string::npos) << bad;
    EXPECT_NE(bad.find("status=1"), std::string::npos) << bad;
}

// The window and SDL's libraries are loaded only for a window: a headless run
// starts without them, and a program that cannot find its window says so.
TEST(Window, OnlyAWindowLoadsTheWindowsLibraries)
{
    const std::string script = testing::TempDir() + "one-poll.txt"; // TempDir ends with a slash
    shell("printf 'wait 1\\n' >'" + script + "'");
    const std::string loaded = shell(
        "cd /tmp && LD_DEBUG=files PIXORB_SCRIPT='" + script + "' " PIXORB_BIN_DIR "/pixorb4 2>&1; echo status=$?");
    EXPECT_NE(loaded.find("libpng16"), std::string::npos) << loaded; // the loader did report
    EXPECT_EQ(loaded.find("SDL2"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("pixorb-window"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("status=0"), std::string::npos) << loaded;

    const std::string moved = testing::TempDir() + "moved";
    const std::string out =
        shell("rm -rf '" + moved + "' && mkdir -p '" + moved + "' && cp " PIXORB_BIN_DIR "/pixorb '" + moved +
            "/' && cd /tmp && DISPLAY=:9999 '" + moved + "/pixorb' 2>&1; echo status=$?");
    EXPECT_NE(out.find("pixorb: cannot load the window (" + moved + "/../"), std::string::npos) << out;
    EXPECT_NE(out.find(moved + "/pixorb-window.so: cannot open"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

TEST(Window, LosingTheDisplayEndsItWithAMessageAndStatus1)
{
    const char* names[] = {"pixorb", "pixorb2", "pixorb3", "pixorb4"};
    for (int round = 0; round < 20; ++round) {
        const std::string name = names[round % 4];
        Program p = launch(name, "", "err.txt");
        ASSERT_FALSE(p.window.empty()) << name;
        shell("xdotool windowkill " + p.window);
        EXPECT_EQ(wait_exit(p, 5000), 1) << name << ", round " << round;
        EXPECT_EQ(shell("cat '" + p.dir + "/err.txt'"), name + ": the connection to the display was lost\n")
            << name << ", round " << round;
        kill_program(p);
    }
}

TEST(Window, ExplorerZoomsOnAClickAndShowsTheDriversArrowWhileWaiting)
{
    Program p = launch("pixorb3");
    ASSERT_FALSE(p.window.empty());
    const auto first = colours_of(headless_snap("pixorb3", "", p.dir));
    // The arrow stands at the driver's start, column 160, row 100, from the tip.
    ASSERT_EQ(settle(p, first, 5000, 160, 100, 171, 117), 0);
    point_at(p, 160, 100);
    shell("xdotool click 1");
    const auto zoomed = colours_of(headless_snap("pixorb3", "mouse 320 100; down left\nup left\n", p.dir));
    EXPECT_EQ(settle(p, zoomed, 5000, 160, 100, 171, 117), 0);
    const auto shown = sample(capture(p));
    const auto pixel = [&](int x, int y) {
        const auto i = static_cast<size_t>(y * 320 + x) * 3;
        return std::vector<uint8_t>(&shown[i], &shown[i] + 3);
    };
    EXPECT_EQ(pixel(160, 100), (std::vector<uint8_t> {0, 0, 0})) << "outline at the tip";
    EXPECT_EQ(pixel(162, 105), (std::vector<uint8_t> {255, 255, 255})) << "white inside";
    point_at(p, 300, 150);
    shell("xdotool click 3");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    kill_program(p);
}

TEST(Window, TheDriversArrowIsClippedAtTheEdgesOfTheScreen)
{
    Program p = launch("pixorb3");
    ASSERT_FALSE(p.window.empty());
    const auto first = colours_of(headless_snap("pixorb3", "", p.dir));
    const std::vector<uint8_t> black {0, 0, 0}, white {255, 255, 255};
    const struct {
        int col, row; // where the user's pointer goes
        int tip_col, tip_row; // where the driver's ranges keep it
        int white_col, white_row; // a white pixel of the arrow next to an edge
    } cases[] = {
        {0, 0, 0, 0, 1, 2},
        {319, 199, 311, 189, 319, 198}, // the ranges end 8 columns and 10 rows before the edges
        {319, 0, 311, 0, 319, 9},
        {0, 199, 0, 189, 1, 199},
    };
    for (const auto& t : cases) {
        point_at(p, t.col, t.row);
        // Apart from the arrow's box, the picture is untouched: nothing drawn
        // past an edge lands on the next row or column.
        const int x1 = std::min(t.tip_col + 10, 319), y1 = std::min(t.tip_row + 16, 199);
        EXPECT_EQ(settle(p, first, 5000, t.tip_col, t.tip_row, x1, y1), 0) << t.col << ',' << t.row;
        const auto shown = sample(capture(p));
        const auto pixel = [&](int x, int y) {
            const auto i = static_cast<size_t>(y * 320 + x) * 3;
            return std::vector<uint8_t>(&shown[i], &shown[i] + 3);
        };
        EXPECT_EQ(pixel(t.tip_col, t.tip_row), black) << "the tip's outline at " << t.col << ',' << t.row;
        EXPECT_EQ(pixel(t.white_col, t.white_row), white) << "white up to the edge at " << t.col << ',' << t.row;
    }
    shell("xdotool click 3");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    kill_program(p);
}

TEST(Window, TracerDrawsTheOrbitUnderTheUsersHandAndRefusesColouredPoints)
{
    // The record shows when a move has been taken.
    Program p = launch("pixorb4", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(p.window.empty());
    const auto untouched = colours_of(headless_snap("pixorb4", "wait\n", p.dir));
    EXPECT_EQ(settle(p, untouched), 0) << "the pointer's entry is not a move";
    point_at(p, 130, 100);
    ASSERT_TRUE(recorded(p, "mouse 130 100\n"));
    const std::string session = slurp(p.dir + "/session.txt");
    EXPECT_EQ(session.find("mouse "), session.find("mouse 130 100\n")) << "no move before this one:\n" << session;
    const auto traced = colours_of(headless_snap("pixorb4", "wait\nmouse 130 100\n", p.dir));
    EXPECT_EQ(settle(p, traced), 0);
    // A move is written once the program has answered it and polled again:
    // by then it has finished with the coloured point, and changed nothing.
    point_at(p, 10, 10);
    ASSERT_TRUE(recorded(p, "mouse 10 10\n"));
    EXPECT_EQ(settle(p, traced), 0) << "a coloured point changes nothing";
    shell("xdotool click 2");
    EXPECT_EQ(wait_exit(p, 3000), 0);
    kill_program(p);
}

// Replays the session that p recorded, headless in a folder of its own, and
// checks that it ends cleanly with the same snaps as the window saved; the
// header names the program as written (quoted when a script would quote it).
std::string expect_replay(
    Program& p, const std::string& name, std::initializer_list<const char*> snaps, const std::string& written = "")
{
    EXPECT_EQ(wait_exit(p, 3000), 0) << name;
    kill_program(p);
    std::string session = shell("cat '" + p.dir + "/session.txt'");
    EXPECT_EQ(session.rfind("# " + (written.empty() ? name : written) + ", recorded ", 0), 0U) << session;
    const std::string dir = p.dir + "/replay";
    shell("mkdir -p '" + dir + "' && cd '" + dir + "' && PIXORB_SCRIPT=../session.txt '" PIXORB_BIN_DIR "/" + name +
        "' </dev/null 2>err.txt; echo $? >status");
    EXPECT_EQ(shell("cat '" + dir + "/status'"), "0\n") << session;
    EXPECT_EQ(shell("cat '" + dir + "/err.txt'"), "") << session;
    for (const char* snap : snaps) {
        EXPECT_NE(session.find(snap), std::string::npos) << session;
        const auto replayed = colours_of(dir + "/" + snap), shown = colours_of(p.dir + "/" + snap);
        EXPECT_EQ(differing_pixels(dir + "/" + snap, replayed, shown), 0) << snap << "\n" << session;
    }
    return session;
}

// Two clicks in a fresh pixorb3 window, each shown before the next: the
// window's picture after each is the headless run's of the same clicks.
testing::AssertionResult zooms_twice(Program& p)
{
    std::string clicks;
    if (const int off = settle(p, colours_of(headless_snap("pixorb3", clicks, p.dir)), 5000, 160, 100, 171, 117))
        return testing::AssertionFailure() << off << " pixels differ before the clicks";
    for (const auto& [col, row] : {std::pair {10, 10}, std::pair {200, 120}}) {
        point_at(p, col, row);
        shell("xdotool click 1");
        clicks += "mouse " + std::to_string(2 * col) + " " + std::to_string(row) + "; down left\nup left\n";
        if (const int off =
                settle(p, colours_of(headless_snap("pixorb3", clicks, p.dir)), 5000, col, row, col + 11, row + 17))
            return testing::AssertionFailure() << off << " pixels differ after the click at " << col << ',' << row;
    }
    return testing::AssertionSuccess();
}

TEST(Window, ARecordedSessionReplaysHeadlessToTheSameSnaps)
{
    // Each step waits for the window to show its outcome, so that every snap
    // shows what the steps before it did; the arrow is left out of the pictures.
    Program zoom = launch("pixorb3", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(zoom.window.empty());
    ASSERT_TRUE(zooms_twice(zoom));
    key("Print");
    ASSERT_TRUE(saved(zoom, "pixorb3-0001.png"));
    // A held button zooms after every picture. Moved while held, the pointer
    // is taken at a later poll than the press: it zooms at least twice.
    point_at(zoom, 300, 180);
    shell("xdotool mousedown 1");
    ASSERT_TRUE(recorded(zoom, "down left", 3));
    point_at(zoom, 290, 180);
    ASSERT_TRUE(recorded(zoom, "mouse 580 180\n"));
    shell("xdotool mouseup 1");
    // The release changes nothing on the screen; the record has it once the
    // snap is taken.
    key("Print");
    ASSERT_TRUE(saved(zoom, "pixorb3-0002.png"));
    ASSERT_TRUE(recorded(zoom, "up left", 3));
    shell("xdotool click 3");
    expect_replay(zoom, "pixorb3", {"pixorb3-0001.png", "pixorb3-0002.png"});

    Program orbit = launch("pixorb4", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(orbit.window.empty());
    ASSERT_EQ(settle(orbit, colours_of(headless_snap("pixorb4", "wait\n", orbit.dir))), 0);
    for (int x = 100; x <= 140; x += 2)
        point_at(orbit, x, 100 + (x % 7));
    // Moves onto coloured points are refused and leave no trace, so whatever
    // the program took on the way, it ends on the last point, which is black.
    ASSERT_EQ(settle(orbit, colours_of(headless_snap("pixorb4", "wait\nmouse 140 100\n", orbit.dir))), 0);
    key("Print");
    ASSERT_TRUE(saved(orbit, "pixorb4-0001.png"));
    point_at(orbit, 10, 10);
    point_at(orbit, 130, 100);
    ASSERT_EQ(settle(orbit, colours_of(headless_snap("pixorb4", "wait\nmouse 130 100\n", orbit.dir))), 0);
    key("F12"); // the save key that desktops leave alone
    ASSERT_TRUE(saved(orbit, "pixorb4-0002.png"));
    shell("xdotool click 1");
    const std::string session = expect_replay(orbit, "pixorb4", {"pixorb4-0001.png", "pixorb4-0002.png"});
    EXPECT_LT(session.size(), 2000U) << "waits are folded:\n" << session;

    // Started under a name with a space, it saves and records snaps under it.
    std::filesystem::remove(PIXORB_BIN_DIR "/my pixorb2");
    std::filesystem::create_symlink("pixorb2", PIXORB_BIN_DIR "/my pixorb2");
    Program viewer = launch("my pixorb2", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(viewer.window.empty());
    ASSERT_EQ(settle(viewer, colours_of(headless_snap("pixorb2", "", viewer.dir))), 0);
    key("Print");
    ASSERT_TRUE(saved(viewer, "my pixorb2-0001.png"));
    key("q");
    const std::string named = expect_replay(viewer, "my pixorb2", {"my pixorb2-0001.png"}, "\"my pixorb2\"");
    EXPECT_NE(named.find("\nsnap \"my pixorb2-0001.png\"\n"), std::string::npos) << named;

    // A name with a newline in it is still one line of the header.
    const std::string odd = "nl\nkey";
    std::filesystem::remove(PIXORB_BIN_DIR "/" + odd);
    std::filesystem::create_symlink("pixorb2", PIXORB_BIN_DIR "/" + odd);
    Program lines = launch(odd, "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(lines.window.empty());
    key("q");
    expect_replay(lines, odd, {}, "\"nl\\nkey\"");
}

TEST(Window, ARecordThatAnotherRunIsWritingIsRefusedAndLeftAlone)
{
    Program first = launch("pixorb4", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(first.window.empty());
    point_at(first, 130, 100);
    ASSERT_TRUE(recorded(first, "mouse 130 100\n"));
    // Ended by the time limit if it does not refuse at once.
    const std::string out = shell("cd '" + first.dir +
        "' && PIXORB_RECORD=session.txt timeout 20 " PIXORB_BIN_DIR "/pixorb4 2>&1; echo status=$?");
    EXPECT_EQ(out, "pixorb4: cannot create the record session.txt: another run is recording to it\nstatus=3\n");
    EXPECT_TRUE(window_exists(first));
    point_at(first, 140, 100);
    ASSERT_TRUE(recorded(first, "mouse 140 100\n"));
    shell("xdotool click 1");
    const std::string session = expect_replay(first, "pixorb4", {});
    EXPECT_EQ(occurrences(session, "# pixorb4, recorded "), 1) << session;
}

TEST(Window, ARecordThatCannotBeCreatedStopsTheProgramWith3)
{
    for (const char* command : {"PIXORB_RECORD=/nonexistent/dir/s.txt " PIXORB_BIN_DIR "/pixorb",
             PIXORB_BIN_DIR "/pixorb --record /nonexistent/dir/s.txt"}) {
        const std::string out = shell("cd /tmp && " + std::string(command) + " 2>&1; echo status=$?");
        EXPECT_NE(out.find("pixorb: cannot create the record /nonexistent/dir/s.txt: No such file or directory"),
            std::string::npos)
            << out;
        EXPECT_NE(out.find("status=3"), std::string::npos) << out;
    }
}

TEST(Window, ARecordThatCannotBeWrittenIsReportedAtOnceAndTheRunEndsWith3)
{
    Program p = launch("pixorb2", "PIXORB_RECORD=/dev/full", "err.txt");
    ASSERT_FALSE(p.window.empty());
    const std::string said = "pixorb2: cannot write the record /dev/full: No space left on device; the session goes "
                             "on unrecorded\n";
    EXPECT_TRUE(eventually([&] { return slurp(p.dir + "/err.txt") == said; })) << slurp(p.dir + "/err.txt");
    EXPECT_TRUE(window_exists(p)) << "the session goes on";
    key("q");
    EXPECT_EQ(wait_exit(p, 3000), 3);
    kill_program(p);
}

TEST(Window, AFailedStartLeavesAnEarlierRecordAsItWas)
{
    const std::string dir = ::testing::TempDir() + "failed-start";
    shell("mkdir -p " + dir + " && printf '# pixorb4, recorded earlier\\nmouse 1 2\\n' >" + dir + "/session.txt");
    const std::string out = shell("cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY PIXORB_RECORD=session.txt " +
        PIXORB_BIN_DIR "/pixorb4 2>&1; echo status=$?");
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
    EXPECT_EQ(slurp(dir + "/session.txt"), "# pixorb4, recorded earlier\nmouse 1 2\n");
}

TEST(Window, WithStandardErrorClosedTheRecordStillHoldsOnlyTheSession)
{
    Program p = launch("pixorb2", "PIXORB_RECORD=session.txt", "-");
    ASSERT_FALSE(p.window.empty());
    key("Print");
    ASSERT_TRUE(saved(p, "pixorb2-0001.png"));
    key("q");
    expect_replay(p, "pixorb2", {"pixorb2-0001.png"});
}

// Where a sweep from picture `before` to picture `after` stands in `shown`:
// the first column not yet wholly `after`'s, when every column left of it is
// after's, the column itself after's from the top down to some row and
// before's below, and every column right of it before's; -1 otherwise.
int sweep_front(
    const std::vector<uint8_t>& shown, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    if (shown.size() != after.size() || shown.size() != before.size())
        return -1;
    const auto same = [&](const std::vector<uint8_t>& want, int x, int y) {
        const auto i = static_cast<size_t>(y * 320 + x) * 3;
        return std::equal(&shown[i], &shown[i] + 3, &want[i]);
    };
    int front = 0, row = 0;
    for (; front < 320; ++front) {
        for (row = 0; row < 200 && same(after, front, row); ++row) { }
        if (row < 200)
            break;
    }
    for (int x = front; x < 320; ++x)
        for (int y = x == front ? row : 0; y < 200; ++y)
            if (!same(before, x, y))
                return -1;
    return front;
}

// Captures until the window shows a sweep part-way, between its first and
// its last column; returns that column, or -1 when the time runs out.
int capture_part_way(const Program& p, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int ms)
{
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        const auto shown = sample(capture(p));
        if (const int front = sweep_front(shown, before, after); front > 0 && front < 319)
            return front;
        sleep_ms(20);
    }
    return -1;
}

TEST(Window, AtAPaceTheExplorersPictureGrowsColumnByColumnAndAHeldClickZoomsOnce)
{
    // At the 486 pace a zoomed picture takes seconds (see docs/pace.md).
    Program p = launch("pixorb3", "PIXORB_PACE=486");
    ASSERT_FALSE(p.window.empty());
    EXPECT_EQ(shell("xdotool getwindowname " + p.window), "pixorb3 at the 486 pace\n");
    const auto first = colours_of(headless_snap("pixorb3", "", p.dir));
    const auto zoomed = colours_of(headless_snap("pixorb3", "mouse 320 100; down left\nup left\n", p.dir));
    ASSERT_EQ(settle(p, first, 60000, 160, 100, 171, 117), 0);
    point_at(p, 160, 100);
    shell("xdotool mousedown 1 sleep 0.12 mouseup 1");
    const int front = capture_part_way(p, first, zoomed, 60000);
    EXPECT_GT(front, 0) << "the zoomed picture drawn on the left, the first one still on the right";
    std::printf("part-way capture at column %d\n", front);
    ASSERT_EQ(settle(p, zoomed, 60000, 160, 100, 171, 117), 0);
    // One zoom: the program waits for the next click, so its arrow follows
    // the pointer over the zoomed picture. Had it zoomed again, the arrow
    // would stay hidden until another picture was drawn.
    point_at(p, 100, 60);
    EXPECT_EQ(settle(p, zoomed, 10000, 100, 60, 111, 77), 0);
    const auto shown = sample(capture(p));
    const auto pixel = [&](int x, int y) {
        const auto i = static_cast<size_t>(y * 320 + x) * 3;
        return std::vector<uint8_t>(&shown[i], &shown[i] + 3);
    };
    EXPECT_EQ(pixel(100, 60), (std::vector<uint8_t> {0, 0, 0})) << "outline at the tip";
    EXPECT_EQ(pixel(102, 65), (std::vector<uint8_t> {255, 255, 255})) << "white inside";
    point_at(p, 300, 150);
    shell("xdotool click 3");
    EXPECT_EQ(wait_exit(p, 60000), 0);
    kill_program(p);
}

TEST(Window, InTheMiddleOfASlowSweepPrintScreenSavesAtOnceAndCtrlCEnds)
{
    // At the xt pace pixorb's first picture takes minutes.
    Program p = launch("pixorb", "PIXORB_PACE=xt");
    ASSERT_FALSE(p.window.empty());
    EXPECT_EQ(shell("xdotool getwindowname " + p.window), "pixorb at the xt pace\n");
    const auto picture = colours_of(headless_snap("pixorb", "", p.dir));
    const std::vector<uint8_t> black(picture.size(), 0);
    ASSERT_GT(capture_part_way(p, black, picture, 30000), 0);
    shell("xdotool windowfocus " + p.window);
    key("Print");
    const std::string snap = p.dir + "/pixorb-0001.png";
    for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end && !std::filesystem::exists(snap);)
        sleep_ms(20);
    const int front = sweep_front(colours_of(snap), black, picture);
    EXPECT_GT(front, 0) << "the snap shows the picture part-way";
    EXPECT_LT(front, 319);
    kill(p.pid, SIGINT);
    EXPECT_EQ(wait_exit(p, 1000), 0);
    EXPECT_FALSE(window_exists(p));
    kill_program(p);
}

} // namespace

namespace {

TEST(Window, APlayedSessionIsShownAndTheUserCarriesOnFromWhereItLeftTheMachine)
{
    // First a session recorded in the window: two clicks and a snap, the
    // record written up to there when the program is stopped.
    Program first = launch("pixorb3", "PIXORB_RECORD=session.txt");
    ASSERT_FALSE(first.window.empty());
    ASSERT_TRUE(zooms_twice(first));
    key("Print");
    ASSERT_TRUE(saved(first, "pixorb3-0001.png"));
    ASSERT_TRUE(recorded(first, "snap pixorb3-0001.png\n"));
    kill_program(first);
    const std::string played = slurp(first.dir + "/session.txt");
    EXPECT_NE(played.find("mouse 400 120; up left; down left\nup left\nsnap pixorb3-0001.png\n"), std::string::npos)
        << played;
    // Played, and recorded again: its snap is the first window's picture;
    // then the window takes the user's click from where it left the machine.
    const std::string file = first.dir + "/played.txt";
    std::ofstream(file) << played;
    Program p = launch("pixorb3", "PIXORB_PLAY=" + file + " PIXORB_RECORD=session.txt");
    ASSERT_FALSE(p.window.empty());
    ASSERT_TRUE(saved(p, "pixorb3-0001.png"));
    EXPECT_EQ(differing_pixels(p.dir + "/played", colours_of(p.dir + "/pixorb3-0001.png"),
                  colours_of(first.dir + "/pixorb3-0001.png")),
        0);
    EXPECT_TRUE(eventually([&] { return shell("xdotool getwindowname " + p.window) == "pixorb3\n"; }))
        << "the title names the script while it plays, then says it has ended, then only the program";
    point_at(p, 100, 180);
    shell("xdotool click 1");
    const std::string clicked = played + "mouse 200 180; down left\nup left\n";
    ASSERT_EQ(settle(p, colours_of(headless_snap("pixorb3", clicked, first.dir)), 5000, 100, 180, 111, 197), 0);
    key("Print");
    ASSERT_TRUE(saved(p, "pixorb3-0002.png"));
    shell("xdotool click 3");
    const std::string session = expect_replay(p, "pixorb3", {"pixorb3-0001.png", "pixorb3-0002.png"});
    EXPECT_LT(session.find("mouse 400 120; up left; down left\n"), session.find("mouse 200 180; down left\n"))
        << "the played lines, then the user's:\n"
        << session;
}

TEST(Window, AScriptToPlayIsReadWholeBeforeAnythingIsDrawnAndCannotGoWithAHeadlessRun)
{
    const struct {
        const char* args;
        const char* env;
        const char* message;
    } cases[] = {
        {"--play script.txt --record rec.txt", "", "script.txt:3: unknown command 'jump'\n"},
        {"--record rec.txt", "PIXORB_PLAY=script.txt", "script.txt:3: unknown command 'jump'\n"},
        {"--play nowhere.txt", "", "nowhere.txt: cannot read script: No such file or directory\n"},
        {"--play script.txt --script script.txt", "",
            "pixorb3: --play (PIXORB_PLAY) plays a script in the window; it cannot be used with --script "
            "(PIXORB_SCRIPT)\n"},
        {"--script script.txt", "PIXORB_PLAY=script.txt",
            "pixorb3: --play (PIXORB_PLAY) plays a script in the window; it cannot be used with --script "
            "(PIXORB_SCRIPT)\n"},
    };
    for (const auto& t : cases) {
        // No display: the refusal comes before a window is tried.
        const Outcome r = run_args("pixorb3", t.args, "mouse 1 1\n\njump\n", t.env);
        EXPECT_EQ(r.status, 2) << t.args;
        EXPECT_EQ(r.err, t.message) << t.args;
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "out.txt", "script.txt"})) << t.args;
    }
}

} // namespace
