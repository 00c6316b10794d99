// The real programs' pictures against references kept in tests/reference,
// made once by the x87 build: every build, whatever its arithmetic, must
// draw them pixel for pixel. PIXORB_MAKE_REFERENCES=1 writes them afresh
// (from an x87 build only) instead of comparing. Where long double is the
// x87's format, the reference loop (tests/reference.h) draws the kept sweeps
// too, so that none of them is only the programs' own word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/session/png.h"
#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

std::string click(int x, int y)
{
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + "; down left\nup left\n";
}

const struct {
    const char* file;
    const char* program;
    std::string input; // before the snap
    const char* end; // after it
} references[] = {
    {"pixorb.png", "pixorb", "", "key\n"}, {"pixorb2.png", "pixorb2", "", "key\n"},
    {"pixorb3.png", "pixorb3", "", "down right\n"}, {"pixorb3-corner.png", "pixorb3", click(0, 0), "down right\n"},
    {"pixorb3-corner-centre.png", "pixorb3", click(0, 0) + click(320, 100), "down right\n"},
    {"pixorb3-four-corners.png", "pixorb3", click(0, 0) + click(0, 0) + click(0, 0) + click(0, 0), "down right\n"},
    {"pixorb3-left-right.png", "pixorb3", click(0, 100) + click(623, 100), "down right\n"},
    {"pixorb3-bottom-right.png", "pixorb3", click(623, 189), "down right\n"},
    {"pixorb4.png", "pixorb4", "", "down left\n"},
    {"pixorb4-orbit-130-100.png", "pixorb4", "mouse 130 100\n", "down left\n"},
    {"pixorb4-orbit-100-100.png", "pixorb4", "mouse 100 100\n", "down left\n"},
    {"pixorb4-orbit-152-133.png", "pixorb4", "mouse 152 133\n", "down left\n"},
    {"pixorb4-orbit-150-137.png", "pixorb4", "mouse 150 137\n", "down left\n"},
    {"pixorb4-orbit-112-110.png", "pixorb4", "mouse 112 110\n", "down left\n"},
    {"pixorb4-orbit-51-98.png", "pixorb4", "mouse 51 98\n", "down left\n"}, // its orbit escapes at entry 89
};

TEST(References, ScriptedRunsDrawTheReferencePictures)
{
    const bool make = std::getenv("PIXORB_MAKE_REFERENCES") != nullptr;
    for (const auto& t : references) {
        const Outcome r = run(t.program, t.input + "snap a.png\n" + t.end);
        ASSERT_EQ(r.status, 0) << t.file << ": " << r.err;
        if (make) {
            std::filesystem::copy_file(r.dir + "/a.png", std::string(PIXORB_REFERENCE_DIR "/") + t.file,
                std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        const Snap got = snap(r, "a.png");
        Snap want;
        want.pixels.resize(size_t {320} * 200);
        ASSERT_TRUE(read_png(PIXORB_REFERENCE_DIR "/" + std::string(t.file), want.pixels.data(), want.rgb)) << t.file;
        EXPECT_EQ(compare_pictures(r.dir + "/" + t.file, got.pixels.data(), want.pixels.data()), "") << t.file;
        EXPECT_EQ(std::memcmp(got.rgb, want.rgb, sizeof got.rgb), 0) << t.file << ": palette";
    }
    if (make)
        GTEST_SKIP() << "references written to " PIXORB_REFERENCE_DIR;
}

TEST(References, TheReferenceLoopDrawsTheKeptSweeps)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    const struct {
        const char* file;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"pixorb.png", ref::picture(ref::pixorb)},
        {"pixorb2.png", ref::picture(ref::pixorb2)},
        {"pixorb3.png", ref::picture(ref::pixorb3)},
        {"pixorb3-corner.png", ref::picture(ref::pixorb3, {-4, -4, 0.5F, 0.5F})},
        {"pixorb3-corner-centre.png", ref::picture(ref::pixorb3, {-4, -4, 0.25F, 0.25F})},
        {"pixorb3-four-corners.png", ref::picture(ref::pixorb3, {-7.5F, -7.5F, 0.0625F, 0.0625F})},
        {"pixorb3-left-right.png", ref::picture(ref::pixorb3, {-3, 0, 0.25F, 0.25F})},
        {"pixorb3-bottom-right.png", ref::picture(ref::pixorb3, {2, 2, 0.5F, 0.5F})},
        {"pixorb4.png", ref::picture(ref::pixorb4)},
    };
    for (const auto& t : cases)
        EXPECT_EQ(compare_pictures(t.file, ref::kept(t.file).data(), t.picture.data()), "") << t.file;
}

} // namespace
