// The static viewers and the scripted run, end to end on the real programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>

#include "pc/machine/machine.h"
#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

TEST(Viewers, SnapThenKeyWritesTheFirstPictureWithItsPalette)
{
    const struct {
        const char* program;
        std::vector<uint8_t> picture;
        bool grey;
    } cases[] = {{"pixorb", ref::kept("pixorb.png"), false}, {"pixorb2", ref::kept("pixorb2.png"), true}};
    for (const auto& t : cases) {
        const Outcome r = run_stdin(t.program, "snap a.png\nkey\n");
        EXPECT_EQ(r.status, 0) << t.program;
        EXPECT_EQ(r.err, "") << t.program;
        const Snap s = snap(r, "a.png");
        EXPECT_EQ(compare_pictures(r.dir + "/a", s.pixels.data(), t.picture.data()), "") << t.program;
        struct stat st { };
        ASSERT_EQ(stat((r.dir + "/a.png").c_str(), &st), 0);
        // The mask can be read only by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the snap should have mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a snap has the usual permissions";
        for (int i = 0; i < 256; ++i) {
            // pixorb2 sets a grey ramp in the 6-bit range of the palette: entry 200 is 50 in each
            // colour and entry 254 is 63. Entry 255 is not part of the ramp and keeps its default,
            // as do all entries of pixorb. dac8 turns the 6-bit values into the bytes the snap
            // holds.
            const pc::Rgb6 want =
                t.grey && i < 255 ? pc::Rgb6 {uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4)} : pc::vga_default()[i];
            EXPECT_EQ(s.rgb[i][0], pc::dac8(want.r)) << t.program << " entry " << i;
            EXPECT_EQ(s.rgb[i][1], pc::dac8(want.g)) << t.program << " entry " << i;
            EXPECT_EQ(s.rgb[i][2], pc::dac8(want.b)) << t.program << " entry " << i;
        }
    }
    // Checks the kept picture itself, not a run, so that a changed reference is noticed.
    EXPECT_EQ(census(cases[0].picture.data()).black, 6211);
}

TEST(Viewers, AKeyDuringTheSweepEndsTheProgramAtTheFirstPoll)
{
    // The key is applied at the first poll, which comes after the last pixel;
    // the snap after it is never reached.
    const Outcome r = run("pixorb2", "key\nsnap late.png\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pixorb2: 1 script line not run\n");
    // The folder holds only what launch put there, which shows that the snap after the key wrote
    // nothing.
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

TEST(Viewers, TheRunEndsWhenTheScriptDoes)
{
    // With no key in these scripts, running out of lines is what ends the program, with status 0
    // and no message. The empty script has no line at all.
    for (const char* script : {"", "# nothing but a comment\n", "wait 3\n", "snap a.png\nwait\n"}) {
        const Outcome r = run("pixorb", script);
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.err, "") << script;
    }
}

TEST(Viewers, WaitsAndSnapsAdvanceOnePollAtATime)
{
    // pixorb polls once per check; four polls pass before the key.
    const Outcome r = run("pixorb", "wait 2\nsnap a.png\nwait\nsnap b.png\nkey\nsnap never.png\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pixorb: 1 script line not run\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"a.png", "b.png", "err.txt", "script.txt"}));
}

TEST(Viewers, AScriptOnStandardInputMayEndInTheMiddleOfALine)
{
    const Outcome r = run_stdin("pixorb", "wait\nsnap a.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"a.png", "err.txt", "script.txt"}));
}

TEST(Viewers, BadScriptsAreRefusedBeforeAnythingIsDrawn)
{
    // Each script opens with a good snap. No a.png may appear, which shows that the whole script
    // is read and checked before its first line runs.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"snap a.png\nkey\nhop\n", "script.txt:3: unknown command 'hop'\n"},
        {"snap a.png\nmouse 5\n", "script.txt:2: 'mouse' takes two numbers, X and Y\n"},
        {"snap a.png\nkey again\n", "script.txt:2: 'key' takes no value\n"},
        {"snap a.png\nwait soon\n", "script.txt:2: 'wait' takes a whole number of polls from 0\n"},
        {"snap a.png\ndown thumb\n", "script.txt:2: unknown button 'thumb' (left, right or middle)\n"},
    };
    for (const auto& t : cases) {
        const Outcome r = run("pixorb", t.script);
        EXPECT_EQ(r.status, 2) << t.script;
        EXPECT_EQ(r.err, t.message);
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"})) << t.script;
    }
    // This assignment comes after the default one on the command line and replaces it, so the
    // message names nowhere.txt instead of script.txt.
    const Outcome missing = run("pixorb", "", "PIXORB_SCRIPT=nowhere.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "nowhere.txt: cannot read script: No such file or directory\n");
}

TEST(Viewers, AnUnwritableSnapFailsWithStatus3AndLeavesNoFile)
{
    // The folder "missing" does not exist, and the program must not create it.
    const Outcome r = run("pixorb", "snap missing/a.png\nkey\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "script.txt:1: cannot write missing/a.png: No such file or directory\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

TEST(Viewers, ASnapOntoAFullDiskFailsWithStatus3AndLeavesNoFile)
{
    // A tiny tmpfs, nearly filled, in a mount namespace of the test's own.
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a mount namespace here";
    // Only provides a fresh folder to work in; the run that matters is the one in the command
    // below.
    const Outcome r = run("pixorb", "key\n");
    // The mount exists only inside the shell that unshare starts, so the listing has to be taken
    // there, before that shell ends. With 4 KiB pages the 60,000 bytes of filler take 15 of the 16
    // pages, so a picture can begin but not fit. The semicolons after the program let the status
    // and the listing be written even though it fails.
    const std::string command = "cd '" + r.dir +
        "' && mkdir -p full && printf 'snap full/a.png\\nkey\\n' >full.txt && unshare -rm sh -c "
        "'mount -t tmpfs -o size=64k tmpfs full && head -c 60000 /dev/zero >full/filler && "
        "PIXORB_SCRIPT=full.txt " +
        program_path("pixorb") +
        " 2>full.err; echo $? >status; "
        "ls -a full >listing'";
    // This is the status of the closing ls; the program's own status is in the file read next.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(slurp(r.dir + "/status"), "3\n");
    EXPECT_EQ(slurp(r.dir + "/full.err"), "full.txt:1: cannot write full/a.png: No space left on device\n");
    // Only the filler may remain: neither a.png nor a partly written temporary file.
    EXPECT_EQ(slurp(r.dir + "/listing"), ".\n..\nfiller\n");
}

// What a snap's name holds afterwards, as stat describes it.
std::string kind_of(const std::string& path)
{
    // lstat describes a link itself and not what it points to, so a link replaced by a plain file
    // shows up as "file". A name too long to exist also counts as "missing".
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    return S_ISLNK(st.st_mode) ? "link"
        : S_ISREG(st.st_mode)  ? "file"
        : S_ISDIR(st.st_mode)  ? "folder"
        : S_ISCHR(st.st_mode)  ? "character device"
        : S_ISBLK(st.st_mode)  ? "block device"
        : S_ISSOCK(st.st_mode) ? "socket"
                               : "other";
}

// One row for expect_snap. status, error and kind are compared for each row; an empty picture or a
// null kept leaves out that check.
struct Target {
    const char* setup; // a shell command run in the folder first
    std::string name; // the snap's name
    int status;
    const char* error; // after "cannot write NAME: "
    const char* kind; // what the name is afterwards
    const char* picture; // where the picture lands ("" nowhere we can read, "-" standard output)
    const char* kept; // what a file left alone still holds (or nullptr)
};

// Runs the row's setup, snaps onto its name, then checks the message, what kind of thing the name
// is now, and where the picture went.
void expect_snap(const Target& t)
{
    const Outcome r = run("pixorb", "snap " + t.name + "\nkey\n", "", t.setup);
    const std::string what = std::string(t.setup) + " / snap " + t.name;
    EXPECT_EQ(r.status, t.status) << what;
    EXPECT_EQ(r.err, t.status == 0 ? "" : "script.txt:1: cannot write " + t.name + ": " + t.error + "\n") << what;
    EXPECT_EQ(kind_of(r.dir + "/" + t.name), t.kind) << what;
    if (*t.picture) {
        // A picture sent to standard output was caught from the pipe in r.out. It is written to a
        // file here so that snap can decode it like the others.
        const std::string file = *t.picture == '-' ? "stdout.png" : t.picture;
        if (*t.picture == '-')
            std::ofstream(r.dir + "/" + file) << r.out;
        const std::vector<uint8_t> want = ref::kept("pixorb.png");
        EXPECT_EQ(compare_pictures(r.dir + "/" + file, snap(r, file).pixels.data(), want.data()), "") << what;
    }
    if (t.kept) {
        EXPECT_EQ(slurp(r.dir + "/" + t.name), t.kept) << what;
    }
    // Temporary files have ".pixorb-" in their names; none may be left behind, whether the snap
    // worked or failed.
    for (const std::string& file : files_in(r.dir))
        EXPECT_EQ(file.find(".pixorb-"), std::string::npos) << what << ": left " << file;
}

TEST(Viewers, SnapsFollowLinksAndReplaceOnlyWritableFiles)
{
    const std::string longest(251, 'n'); // with ".png", the longest name a folder holds
    // A link's text is read from the folder the link is in: two leads to sub/one, whose "a.png"
    // means sub/a.png. After a successful snap through a link, the link must still be a link and
    // its target must hold the picture. Rows that fail must leave the name as the setup made it,
    // and the read-only file must also keep its text.
    const Target cases[] = {
        {"ln -s a.png link", "link", 0, "", "link", "a.png", nullptr},
        {"mkdir sub && echo old >sub/a.png && ln -s a.png sub/one && ln -s sub/one two", "two", 0, "", "link",
            "sub/a.png", nullptr},
        {"ln -s loop loop", "loop", 3, "Too many levels of symbolic links", "link", "", nullptr},
        // What /dev/stdout is: the picture goes down the pipe.
        {"ln -s /proc/self/fd/1 out", "out", 0, "", "link", "-", nullptr},
        {"mkdir folder", "folder", 3, "Is a directory", "folder", "", nullptr},
        {"perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => \"socket\", Listen => 1) or die'", "socket", 3,
            "Is a socket", "socket", "", nullptr},
        {"echo old >old.png", "old.png", 0, "", "file", "old.png", nullptr},
        {"echo old >old.png && chmod 0444 old.png", "old.png", 3, "Permission denied", "file", "", "old\n"},
        {"true", longest + ".png", 0, "", "file", "", nullptr},
        {"true", longest + "n.png", 3, "File name too long", "missing", "", nullptr},
    };
    for (const Target& t : cases)
        expect_snap(t);
}

TEST(Viewers, ASnapOntoALargerHardLinkedFileIsANewFileAndTheOtherNameKeepsTheOld)
{
    // Written in place, the old file's tail would stay after the picture and
    // the other name would change with it.
    const std::string old(100000, 'x');
    // a.png and b.png begin as two names of one file of 100,000 bytes, larger than the picture.
    const Outcome r =
        run("pixorb", "snap a.png\nkey\n", "", "head -c 100000 /dev/zero | tr '\\0' x >a.png && ln a.png b.png");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = slurp(r.dir + "/a.png");
    // The chunk that ends a PNG file. Its length is given because it starts with NUL bytes, at
    // which a plain literal would end.
    const std::string iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    // Without this, a short file would make the subtraction below wrap around to a huge number.
    ASSERT_GT(png.size(), iend.size());
    // find gives the first place it occurs, so this also rules out a second end further on. Bytes
    // left over from the old file would move the expected place.
    EXPECT_EQ(png.find(iend), png.size() - iend.size())
        << "nothing after the picture's end, " << png.size() << " bytes";
    EXPECT_EQ(compare_pictures(r.dir + "/a", snap(r, "a.png").pixels.data(), ref::kept("pixorb.png").data()), "");
    // Compared as a truth value, so a failure does not print two strings of 100,000 bytes.
    EXPECT_TRUE(slurp(r.dir + "/b.png") == old) << "the other name holds the old file";
    struct stat st { };
    ASSERT_EQ(stat((r.dir + "/a.png").c_str(), &st), 0);
    // One link means that a.png is a new file and no longer shares its contents with b.png.
    EXPECT_EQ(st.st_nlink, 1U);
}

// A snap where the name is not simply the runner's own file: the run's
// status and message, and what became of the file that stands to lose.
struct Bystander {
    const char* what;
    bool other_users; // needs root, to make other users' files and run as another user
    std::string setup; // a shell command run in the folder first
    std::string start; // words before the program: redirections, or a change of user
    std::string name; // the snap's name
    int status;
    std::string error; // after "cannot write NAME: "
    std::string kept; // the file that stands to lose, relative to the folder
    std::string holds; // what it holds afterwards, before the picture if one follows
    bool picture; // the picture follows what it holds
    std::string mode; // its mode and owner afterwards ("600 0:0"), or ""
};

void expect_bystander(const Bystander& t)
{
    // start goes in the place of env, directly before the program, so a command there, such as
    // setpriv, runs the program as its argument and passes PIXORB_SCRIPT on. err.txt is opened by
    // the outer shell, before any change of user.
    const Outcome r = run("pixorb", "snap " + t.name + "\nkey\n", t.start, t.setup);
    EXPECT_EQ(r.status, t.status) << t.what;
    EXPECT_EQ(r.err, t.status == 0 ? "" : "script.txt:1: cannot write " + t.name + ": " + t.error + "\n") << t.what;
    for (const std::string& file : files_in(r.dir)) {
        EXPECT_EQ(file.find(".pixorb-"), std::string::npos) << t.what << ": left " << file;
        // For an open file that was removed, the link under /proc/self/fd reads as its old path
        // with " (deleted)" added. A program that took this text for a file name would create such
        // a file.
        EXPECT_EQ(file.find("(deleted)"), std::string::npos) << t.what << ": made " << file;
    }
    // A row that names no file to look at ends here, as when standard output is closed.
    if (t.kept.empty())
        return;
    const std::string text = slurp(r.dir + "/" + t.kept);
    EXPECT_TRUE(text.starts_with(t.holds)) << t.what << ": " << t.kept << " holds " << text.size() << " bytes from "
                                           << testing::PrintToString(text.substr(0, 16));
    if (t.picture) {
        // What the file held before is cut off so that the rest can be decoded as a picture. The
        // smaller size is used because substr throws when it starts past the end, as it would for
        // a file that was cut short.
        std::ofstream(r.dir + "/picture.png") << text.substr(std::min(t.holds.size(), text.size()));
        const std::vector<uint8_t> want = ref::kept("pixorb.png");
        EXPECT_EQ(compare_pictures(r.dir + "/picture", snap(r, "picture.png").pixels.data(), want.data()), "")
            << t.what;
    } else {
        // Together with the matching start above, an equal size means that not a byte was added or
        // lost.
        EXPECT_EQ(text.size(), t.holds.size()) << t.what << ": " << t.kept << " is changed";
    }
    if (!t.mode.empty()) {
        struct stat st { };
        ASSERT_EQ(stat((r.dir + "/" + t.kept).c_str(), &st), 0) << t.what;
        char mode[32];
        std::snprintf(mode, sizeof mode, "%o %u:%u", static_cast<unsigned>(st.st_mode & 0777),
            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
        EXPECT_EQ(mode, t.mode) << t.what;
    }
}

TEST(Viewers, SnapsReplaceNothingThatIsNotTheRunnersToReplace)
{
    // The deepest name the file system takes: 4,089 bytes, a short last part.
    const std::string dir = run("pixorb", "").dir;
    std::string deep;
    // Adds parts of 200 bytes and a slash while another one still leaves room for the end. With a
    // dir of 40 bytes this makes 20 parts, 4,020 bytes, and the last folder name is 22 letters: 40
    // + 1 + 4,020 + 22 + 6 = 4,089. Every run of this test gets the same folder path, so the
    // length measured here holds for the row that uses it.
    while (dir.size() + 1 + deep.size() + 200 + std::strlen("/a.png") < 4089)
        deep += std::string(200, 'd') + "/";
    deep += std::string(4089 - dir.size() - 1 - deep.size() - std::strlen("/a.png"), 'e') + "/a.png";
    ASSERT_EQ(dir.size() + 1 + deep.size(), 4089U);
    // Numeric ids need no accounts by those names. The space at the end lets the text stand
    // directly before a command, both in a setup and as a row's start.
    const std::string as_1001 = "setpriv --reuid 1001 --regid 1001 --clear-groups ";
    const std::string as_1002 = "setpriv --reuid 1002 --regid 1002 --clear-groups ";
    // In the first two rows the runner, 1001, owns the target and could write it directly, so the
    // refusal comes from who made the link, 1002, and not from the target's mode. In the third the
    // link belongs to the folder's owner and is followed. The setup runs in the same shell as the
    // program, so the limit set by ulimit applies to the program too.
    const Bystander cases[] = {
        {"another user's link in a sticky folder", true,
            "mkdir -m1777 shared && mkdir victim && echo thesis >victim/t.tex && chown -R 1001:1001 victim && " +
                as_1002 + "ln -s ../victim/t.tex shared/pic.png",
            as_1001, "shared/pic.png", 3, "Permission denied (another user's link in a sticky folder open to all)",
            "victim/t.tex", "thesis\n", false, "644 1001:1001"},
        {"another user's link to a folder, in a sticky folder", true,
            "mkdir -m1777 shared && mkdir victim && echo thesis >victim/t.tex && chown -R 1001:1001 victim && " +
                as_1002 + "ln -s ../victim shared/dir",
            as_1001, "shared/dir/t.tex", 3, "Permission denied (another user's link in a sticky folder open to all)",
            "victim/t.tex", "thesis\n", false, "644 1001:1001"},
        {"the sticky folder's owner's link", true,
            "mkdir -m1777 shared && chown 1001 shared && mkdir -m777 out && echo old >out/t.png && chmod 666 out/t.png "
            "&& " +
                as_1001 + "ln -s ../out/t.png shared/pic.png",
            as_1002, "shared/pic.png", 0, "", "out/t.png", "", true, ""},
        {"the runner's own link in a sticky folder", false, "mkdir -m1777 shared && ln -s ../a.png shared/pic.png", "",
            "shared/pic.png", 0, "", "a.png", "", true, ""},
        {"standard output appended to a file", false, "echo important >log.txt", ">>log.txt", "/dev/stdout", 0, "",
            "log.txt", "important\n", true, ""},
        {"standard output as /proc/self/fd/1, appended to a file", false, "echo important >log.txt", ">>log.txt",
            "/proc/self/fd/1", 0, "", "log.txt", "important\n", true, ""},
        {"standard output on a deleted file", false, "echo old >gone.txt",
            // Afterwards the shell copies out what the deleted file holds.
            "1<>gone.txt 3<&1 sh -c 'rm gone.txt && \"$@\" && cat /proc/$$/fd/3 >copy.png' sh", "/dev/stdout", 0, "",
            "copy.png", "", true, ""},
        {"standard output closed", false, "true", ">&-", "/dev/stdout", 3, "Bad file descriptor", "", "", false, ""},
        {"a private file", false, "echo old >private.png && chmod 600 private.png", "", "private.png", 0, "",
            "private.png", "", true, "600 0:0"},
        {"another user's file", true, "echo old >theirs.png && chown 1001:1001 theirs.png && chmod 640 theirs.png", "",
            "theirs.png", 0, "", "theirs.png", "", true, "640 1001:1001"},
        {"a 4,089-byte name", false, "mkdir -p " + deep.substr(0, deep.rfind('/')), "", dir + "/" + deep, 0, "", deep,
            "", true, ""},
        {"a file-size limit", false, "echo old >a.png && ulimit -f 4", "", "a.png", 3, "File too large", "a.png",
            "old\n", false, ""},
    };
    // Other users' rows run the program as uid 1001, who must reach the build
    // folder: not so in a checkout under a private folder (mktemp -d makes one).
    const bool root = geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") == 0;
    // Asked as user 1001, since root's own answer would say nothing about folders closed to
    // others.
    const bool reached =
        root && std::system((as_1001 + "test -x '" + program_path("pixorb") + "' -a -x '" + dir + "'").c_str()) == 0;
    // Rows that need no second user run in any case. The skips come after the loop, so those rows
    // have been checked by the time the test reports one.
    for (const Bystander& t : cases)
        if (reached || !t.other_users)
            expect_bystander(t);
    if (!root)
        GTEST_SKIP() << "other users' files need root and setpriv";
    if (!reached)
        GTEST_SKIP() << "another user cannot reach " << dir << " or the program: its rows were left out";
}

TEST(Viewers, SnapsWriteIntoCharacterDevicesAndRefuseBlockDevices)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    // The name must still be a device afterwards: a snap that put a new file in its place would
    // show up as "file". The block device is refused with a message of its own.
    const Target cases[] = {
        {"mknod null c 1 3", "null", 0, "", "character device", "", nullptr},
        {"mknod full c 1 7", "full", 3, "No space left on device", "character device", "", nullptr},
        {"mknod block b 7 0", "block", 3, "Is a block device", "block device", "", nullptr},
    };
    for (const Target& t : cases)
        expect_snap(t);
}

TEST(Viewers, ASignalDuringSnapsLeavesNoTemporaryFileAndEndsTheRunAsThatSignalDoes)
{
    if (std::string(PIXORB_EMULATOR) != "")
        GTEST_SKIP() << "signals to an emulated program go through the emulator's own handling";
    // Two thousand snaps of one name keep the program busy writing, so that a signal sent after
    // the first one is likely to land in the middle of another.
    std::string script;
    for (int i = 0; i < 2000; ++i)
        script += "snap a.png\n";
    const Outcome folder = run("pixorb", "");
    std::ofstream(folder.dir + "/many.txt") << script << "key\n";
    // Sixty runs in all, since the moment at which the signal lands differs from one to the next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        for (int round = 0; round < 20; ++round) {
            const std::string snap = folder.dir + "/a.png";
            // Removes the last round's snap, so that a.png appearing below can only come from the
            // new run.
            std::remove(snap.c_str());
            const pid_t pid = fork();
            if (pid == 0) {
                // As from a terminal: whatever ignores signals in the test's
                // own surroundings is not passed on.
                std::signal(signal, SIG_DFL);
                // The exits with 126 and 127 report a failed start. They are ordinary exits, so
                // the check for death by signal below fails instead of mistaking them for a run.
                if (chdir(folder.dir.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin))
                    _exit(126);
                setenv("PIXORB_SCRIPT", "many.txt", 1);
                // exec puts the program in the shell's place, so pid is the program itself: the
                // signal reaches it directly, and waitpid reports how it ended and not how a shell
                // did.
                const std::string command = "exec " + program_path("pixorb");
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            ASSERT_GT(pid, 0);
            // Once the first snap is in place, the run is among its snaps.
            struct stat st { };
            // The second condition ends the loop if the program is gone before any snap appears.
            // It has then been reaped, so the waitpid below fails its check and the test does not
            // hang.
            while (stat(snap.c_str(), &st) != 0 && waitpid(pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kill(pid, signal);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // The program has to die of the signal itself. An exit with 128 plus the number would
            // look the same in a shell but fails here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << strsignal(signal) << ", status " << status;
            // script.txt and err.txt come from the empty run that made the folder, many.txt from
            // this test; anything more would be a file the interrupted snap left.
            EXPECT_EQ(files_in(folder.dir), (std::vector<std::string> {"a.png", "err.txt", "many.txt", "script.txt"}))
                << strsignal(signal) << ", round " << round;
        }
}

TEST(Viewers, RecordingIsForWindowsOnly)
{
    // A scripted run that asks for a record is refused before it starts, so rec.txt must not be
    // created either.
    const Outcome r = run("pixorb", "key\n", "PIXORB_RECORD=rec.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PIXORB_RECORD"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

// A scripted run of program with words after its name on the command line.
Outcome run_with(const std::string& program, const std::string& script, const std::string& env, const std::string& args)
{
    // The empty run only makes the folder. Its script is then replaced and the program started
    // again with args; status and err are those of the second start, while out still holds what
    // the empty run wrote.
    Outcome r = run(program, "");
    std::ofstream(r.dir + "/script.txt") << script;
    const std::string command = "cd '" + r.dir + "' && rm -f err.txt && PIXORB_SCRIPT=script.txt " + env + " " +
        program_path(program) + " " + args + " </dev/null 2>err.txt";
    const int status = std::system(command.c_str());
    // The same mapping as in launch: the exit status, or 128 plus the signal's number.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(r.dir + "/err.txt");
    return r;
}

TEST(Viewers, APaceIsChosenByNameAndAScriptedRunIgnoresIt)
{
    const std::string script = "snap a.png\nkey\n";
    const Outcome plain = run("pixorb", script);
    ASSERT_EQ(plain.status, 0);
    // A scripted run counts its time in polls: at any pace it draws the same
    // picture straight away (at the xt pace a window would take minutes).
    for (const auto& [env, args] : {std::pair {"PIXORB_PACE=xt", ""}, std::pair {"", "--pace 386"},
             std::pair {"PIXORB_PACE=nonsense", "--pace at"}, std::pair {"PIXORB_PACE=max", ""}}) {
        // Among these rows is a bad PIXORB_PACE beside a good --pace: the option wins, and the
        // value it overrides is not complained about.
        const Outcome r = run_with("pixorb", script, env, args);
        EXPECT_EQ(r.status, 0) << env << ' ' << args << ": " << r.err;
        EXPECT_EQ(snap(r, "a.png").pixels, snap(plain, "a.png").pixels) << env << ' ' << args;
    }
    const std::string names = "the paces are max, xt, at, 386, 486\n";
    // Names are matched by case, so XT is refused although xt is a pace. That row also has a good
    // PIXORB_PACE, which must not stand in for the bad option.
    for (const auto& [env, args, message] : {
             std::tuple {"PIXORB_PACE=pdp11", "", "pixorb: unknown pace 'pdp11'; " + names},
             std::tuple {"PIXORB_PACE=xt", "--pace XT", "pixorb: unknown pace 'XT'; " + names},
             std::tuple {"", "--pace", std::string("pixorb: --pace needs a NAME; see 'pixorb --help'\n")},
         }) {
        const Outcome r = run_with("pixorb", script, env, args);
        EXPECT_EQ(r.status, 2) << env << ' ' << args;
        EXPECT_EQ(r.err, message) << env << ' ' << args;
        // No a.png here: a bad pace ends the program with status 2 before the script's first snap.
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"})) << env << ' ' << args;
    }
}

} // namespace
