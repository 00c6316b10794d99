// The machine's pace: what one iteration costs on each machine, what whole
// pictures cost, and where the sweep tells the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "render/render.h"
#include "tests/fake_frontend.h"

namespace {

// The pace and the tick hook outlive a test, so both are put back after each one; a hook left
// behind would hold references to the finished test's locals.
struct Paced : ::testing::Test {
    void SetUp() override { pc::reset(); }
    void TearDown() override
    {
        pc::set_pace(nullptr);
        pc::on_tick = nullptr;
    }
};

// One iteration, added up by hand from the instruction timings (see the
// docs/pace.md): clocks on the coprocessor and on the CPU, and both clock rates.
struct Iteration {
    const char* pace;
    // 4 for float, 8 for double. On the xt the wider operand costs both processors more, elsewhere
    // only the coprocessor.
    int bytes;
    double fpu, cpu; // clocks
    double fpu_mhz, cpu_mhz;
};
const Iteration iterations[] = {
    {"xt", 4, 1628, 606, 4.772727, 4.772727},
    {"xt", 8, 1882, 734, 4.772727, 4.772727},
    {"at", 4, 1628, 448, 16.0 / 3, 8},
    {"at", 8, 1882, 448, 16.0 / 3, 8},
    {"386", 4, 623, 197, 33, 33},
    {"386", 8, 721, 197, 33, 33},
    {"486", 4, 149, 68, 66.666667, 66.666667},
    {"486", 8, 165, 68, 66.666667, 66.666667},
};

TEST_F(Paced, IterationsCostTheirInstructionsClocksAtEachMachinesRate)
{
    for (const Iteration& it : iterations) {
        const pc::Pace* p = pc::find_pace(it.pace);
        ASSERT_NE(p, nullptr) << it.pace;
        EXPECT_DOUBLE_EQ(pc::fpu_clocks(*p, it.bytes), it.fpu) << it.pace << ' ' << it.bytes;
        EXPECT_DOUBLE_EQ(pc::cpu_clocks(*p, it.bytes), it.cpu) << it.pace << ' ' << it.bytes;
        // The two processors' times are added, not overlapped, each at its own rate: on the at
        // with 4 bytes, 1628 clocks at 5.33 MHz are 305.25 us and 448 at 8 MHz are 56 us, together
        // 361.25 us.
        const double one = it.fpu / (it.fpu_mhz * 1e6) + it.cpu / (it.cpu_mhz * 1e6);
        // The tolerance scales with n, so zero iterations must cost exactly zero.
        for (const double n : {0.0, 1.0, 12800.0, 4032000.0})
            EXPECT_NEAR(pc::seconds(*p, n, it.bytes), n * one, n * one * 1e-6) << it.pace << ' ' << n;
    }
    // max is a real entry that costs nothing; names are matched by case, and an unknown or empty
    // one gives null.
    const pc::Pace* max = pc::find_pace("max");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(pc::seconds(*max, 4032000, 4), 0.0);
    EXPECT_EQ(pc::find_pace("XT"), nullptr);
    EXPECT_EQ(pc::find_pace(""), nullptr);
    EXPECT_EQ(pc::pace_names(), "max, xt, at, 386, 486");
}

// The table of first pictures in docs/pace.md: program -> pace -> seconds, and
// program -> iterations.
struct Table {
    std::map<std::string, std::map<std::string, double>> seconds;
    std::map<std::string, double> iterations;
};

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string cell;
    // Drops the text before the leading bar. Blank cells are kept as "" so that later ones stay
    // under their headers, and a line ending in a bar adds no extra cell.
    std::getline(in, cell, '|');
    while (std::getline(in, cell, '|')) {
        const size_t a = cell.find_first_not_of(" `"), b = cell.find_last_not_of(" `");
        out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return out;
}

double number(std::string text)
{
    // strtod stops at a comma, so "4,032,000" would otherwise read as 4.
    std::erase(text, ',');
    return std::strtod(text.c_str(), nullptr);
}

Table readme_table()
{
    Table t;
    // If the file cannot be opened the table stays empty, which the test's size check reports.
    std::ifstream in(PIXORB_SOURCE_DIR "/docs/pace.md");
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| first picture |", 0) == 0) {
            header = cells(line);
            continue;
        }
        if (!header.empty() && line.rfind('|', 0) != 0)
            break; // the end of the table
        if (header.empty() || line.rfind("| `pixorb", 0) != 0)
            continue;
        const std::vector<std::string> row = cells(line);
        for (size_t i = 1; i < row.size() && i < header.size(); ++i)
            (header[i] == "iterations" ? t.iterations[row[0]] : t.seconds[row[0]][header[i]]) = number(row[i]);
    }
    return t;
}

struct Program {
    const char* name;
    void (*draw)();
    // Must match the precision of the view drawn, as the test divides the time by the cost of one
    // iteration of this size.
    int bytes;
};
const Program programs[] = {
    {"pixorb", [] { sweep(pixorb_view); }, 8},
    {"pixorb2", [] { sweep(pixorb2_view); }, 8},
    {"pixorb3", [] { sweep(pixorb3_view); }, 4},
    {"pixorb4", [] { sweep(pixorb4_view); }, 4},
};

TEST_F(Paced, WholeFirstPicturesTakeTheTimesInThePaceTable)
{
    const Table readme = readme_table();
    ASSERT_EQ(readme.seconds.size(), 4U) << "the table of first pictures in docs/pace.md";
    for (const Program& program : programs) {
        const auto& row = readme.seconds.at(program.name);
        EXPECT_EQ(row.size(), 4U) << program.name;
        for (const auto& [name, want] : row) {
            const pc::Pace* p = pc::find_pace(name);
            ASSERT_NE(p, nullptr) << name;
            pc::set_pace(p);
            // The pace has to outlast this reset, which starts busy() from zero for the next
            // picture.
            pc::reset();
            program.draw();
            const double took = pc::busy();
            // Cost is linear in iterations, so dividing by the price of one gives back the count.
            // It must come out as the same whole number at every pace, while the seconds may be 1%
            // off.
            const double iterations = took / pc::seconds(*p, 1, program.bytes);
            std::printf("%s at %s: %.0f iterations, %.2f s\n", program.name, name.c_str(), iterations, took);
            EXPECT_NEAR(took, want, want * 0.01) << program.name << " at " << name;
            EXPECT_NEAR(iterations, readme.iterations.at(program.name), 0.5) << program.name;
        }
    }
}

TEST_F(Paced, TheSweepTellsTheMachineBeforeEachColumnsStores)
{
    pc::set_pace(pc::find_pace("386"));
    std::vector<unsigned> stores_at_spend;
    double seen = 0;
    pc::on_tick = [&] {
        // Stores tick too, so only a tick where busy() has moved marks time being spent. One is
        // expected per column: the first with 0 stores done, the second with 200, the last with
        // 63800.
        if (pc::busy() != seen)
            stores_at_spend.push_back(pc::stores());
        seen = pc::busy();
    };
    sweep(pixorb3_view);
    ASSERT_EQ(stores_at_spend.size(), 320U);
    for (unsigned x = 0; x < 320; ++x)
        EXPECT_EQ(stores_at_spend[x], x * 200) << "column " << x;
}

TEST_F(Paced, AtTheFastestPaceTheMachinesClockStands)
{
    for (const pc::Pace* p : {static_cast<const pc::Pace*>(nullptr), pc::find_pace("max")}) {
        pc::set_pace(p);
        pc::reset();
        int ticks = 0;
        pc::on_tick = [&] { ++ticks; };
        sweep(pixorb_view);
        EXPECT_EQ(pc::busy(), 0.0);
        // 320 x 200 stores with one tick per 64 make 1000; a further tick for time spent would
        // push the count above that.
        EXPECT_EQ(ticks, 64000 / 64) << "only the stores' ticks";
    }
}

} // namespace
