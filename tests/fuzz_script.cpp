// Fuzzing the script reader: any text is either read whole, or refused with
// "NAME:LINE: " naming a line that exists and no raw control byte; read in
// one piece or in small ones, it gives the same; its compact form is never
// larger than the text; and every line read is written back by format_line
// as text that parse_line reads as the same line. Never a crash or a hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/session/script.h"
#include "pc/session/store.h"

namespace {

// Reads text handed over piece bytes at a time: the error, or "".
std::string read(std::string_view text, size_t piece, pc::Script& script)
{
    script.name = "fuzz";
    for (size_t i = 0; i < text.size(); i += piece)
        if (std::string e = pc::read_script(script, text.substr(i, piece)); !e.empty())
            return e;
    return pc::end_script(script);
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto last_line = 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    pc::Script whole, pieces;
    const std::string error = read(text, text.size() + 1, whole);
    check(read(text, 1 + size % 7, pieces) == error);
    if (error.empty()) {
        check(whole.size <= text.size());
        std::uint64_t previous = 0;
        pc::Line line, other, back;
        while (pc::take_line(whole, line)) {
            check(pc::take_line(pieces, other) && other == line);
            check(line.number > previous && line.number <= last_line);
            check(line.kind != pc::Line::input || !line.actions.empty());
            check(line.kind != pc::Line::wait || line.polls >= 0);
            const std::string written = pc::format_line(line);
            check(written.find('\n') == std::string::npos);
            check(pc::parse_line(written, back).empty());
            back.number = line.number;
            check(back == line);
            previous = line.number;
        }
        check(!pc::take_line(pieces, other));
        return 0;
    }
    check(error.rfind("fuzz:", 0) == 0);
    check(std::none_of(
        error.begin(), error.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
    size_t end = 5;
    std::uint64_t number = 0;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9')
        number = number * 10 + (error[end++] - '0');
    check(end > 5 && number >= 1 && number <= last_line && error.compare(end, 2, ": ") == 0 && error.size() > end + 2);
    return 0;
}
