// Fuzzing the script reader: any text is either read whole, or refused with
// "NAME:LINE: " naming a line that exists; never a crash or a hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<pc::Line> lines;
    std::string error;
    const long long last_line = 1 + static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
    if (pc::parse_script(text, "fuzz", lines, error)) {
        int previous = 0;
        for (const pc::Line& line : lines) {
            if (line.number <= previous || line.number > last_line)
                std::abort();
            if (line.kind == pc::Line::input && line.actions.empty())
                std::abort();
            if (line.kind == pc::Line::wait && line.polls < 0)
                std::abort();
            previous = line.number;
        }
        return 0;
    }
    if (error.rfind("fuzz:", 0) != 0)
        std::abort();
    size_t end = 5;
    long long number = 0;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9')
        number = number * 10 + (error[end++] - '0');
    if (end == 5 || number < 1 || number > last_line || error.compare(end, 2, ": ") != 0 || error.size() <= end + 2)
        std::abort();
    return 0;
}
