// Scripts as a careless or hostile user hands them to the real programs:
// huge, endless or odd ones are refused at once with a message; odd names
// and a byte-order mark work.
#include <gtest/gtest.h>

#include <regex>
#include <string_view>

#include "tests/run.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// Whether a limit on the address space falls on the program alone: not
// under AddressSanitizer, which reserves more than any limit would allow, nor
// under an emulator, whose own reservations it would limit.
constexpr bool limitable = !sanitized && std::string_view(PIXORB_EMULATOR).empty();

// A limit on the program's memory, so that a run which does not stop by
// itself fails instead of filling the machine.
std::string limited(const std::string& how, int megabytes = 1024)
{
    return limitable ? "ulimit -v " + std::to_string(megabytes * 1024) + "; " + how : how;
}

TEST(Headless, HostileScriptsAreRefusedBeforeAnythingIsDrawn)
{
    const struct {
        std::string how;
        std::string script;
        const char* message;
    } cases[] = {
        {"PIXORB_SCRIPT=/dev/zero", "", "/dev/zero:1: line too long\n"},
        {"PIXORB_SCRIPT=script.txt", "key\n" + std::string(70000, 'k') + "\n", "script.txt:2: line too long\n"},
        {"PIXORB_SCRIPT=script.txt", std::string("snap a\0b.png\nkey\n", 17),
            "script.txt:1: a file name cannot hold a NUL byte\n"},
        {"PIXORB_SCRIPT=script.txt", "snap \"a\\x00b.png\"\n", "script.txt:1: a file name cannot hold a NUL byte\n"},
        {"PIXORB_SCRIPT=script.txt", "key\nke\x1b[2Jy\n", "script.txt:2: unknown command 'ke\\x1b[2Jy'\n"},
        {"PIXORB_SCRIPT=\"$(printf 'no\\033where')\"", "",
            "no\\x1bwhere: cannot read script: No such file or directory\n"},
        {"PIXORB_SCRIPT=script.txt", "snap x.png;key\n", "script.txt:1: 'snap' stands alone on its line\n"},
    };
    for (const auto& t : cases) {
        const Outcome r = run_as("pixorb", t.script, limited(t.how + " </dev/null"));
        EXPECT_EQ(r.status, 2) << t.how;
        EXPECT_EQ(r.err, t.message) << t.how;
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"})) << t.how;
    }
}

TEST(Headless, RunningOutOfMemoryIsABadScript)
{
    if (!limitable)
        GTEST_SKIP() << "a memory limit would not fall on the program alone";
    const Outcome r = run_as("pixorb", "", limited("yes 'snap " + std::string(1000, 'a') + "' | PIXORB_SCRIPT=-", 200));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("-:[0-9]+: out of memory\n"))) << r.err;
}

TEST(Headless, LinesAreCountedPast2To31)
{
    const struct {
        const char* last;
        int status;
        const char* message;
    } cases[] = {
        {"jump", 2, "-:2147483649: unknown command 'jump'\n"},
        {"snap missing/a.png", 3, "-:2147483649: cannot write missing/a.png: No such file or directory\n"},
    };
    for (const auto& t : cases) {
        const std::string blank_lines = "yes '' | head -c 2147483648";
        const Outcome r =
            run_as("pixorb", "", limited("{ " + blank_lines + "; echo '" + t.last + "'; } | PIXORB_SCRIPT=-"));
        EXPECT_EQ(r.status, t.status) << t.last;
        EXPECT_EQ(r.err, t.message) << t.last;
    }
}

TEST(Headless, OddNamesAndAByteOrderMarkWork)
{
    const Outcome r = run("pixorb",
        "\xEF\xBB\xBFsnap \"my pixorb-0001.png\"\nsnap \"semi;colon.png\"\nsnap \"tab\\there.png\"\n"
        "snap \"#1 \\\"best\\\".png\"\nsnap plain.png\nkey\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_in(r.dir),
        (std::vector<std::string> {"#1 \"best\".png", "err.txt", "my pixorb-0001.png", "plain.png", "script.txt",
            "semi;colon.png", "tab\there.png"}));
}

} // namespace
