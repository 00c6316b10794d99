#include "pc/session/store.h"

#include <new>

namespace pc {
namespace {

// The compact form. Each line is one byte of kind and flags, then its values:
// the low three bits are the kind, the others flags or buttons.
enum Code : std::uint8_t {
    code_key,
    code_mouse, // then x and y, zigzag varints
    code_down, // buttons in bits 4-6
    code_up,
    code_wait, // then the polls as a varint, unless flag_one
    code_snap, // then the name's length as a varint, and its bytes
    code_gap, // then, as a varint, how many lines before the next one stored were not
};
constexpr std::uint8_t flag_last = 8; // the last action of an input line
constexpr std::uint8_t flag_one = 8; // a wait of one poll
constexpr std::size_t block_bytes = 65536;

void put(Script& s, std::uint8_t b)
{
    if (s.size % block_bytes == 0) {
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_bytes]);
        s.blocks.push_back(std::move(block));
    }
    s.blocks.back()[s.size % block_bytes] = b;
    ++s.size;
}

void put_number(Script& s, std::uint64_t n)
{
    for (; n >= 0x80; n >>= 7)
        put(s, static_cast<std::uint8_t>(n | 0x80));
    put(s, static_cast<std::uint8_t>(n));
}

std::uint64_t zigzag(int n)
{
    return n < 0 ? 2 * static_cast<std::uint64_t>(-(n + 1)) + 1 : 2 * static_cast<std::uint64_t>(n);
}
int unzigzag(std::uint64_t n) { return n & 1 ? -static_cast<int>(n >> 1) - 1 : static_cast<int>(n >> 1); }

std::uint8_t get(Script& s)
{
    const std::uint8_t b = s.blocks[s.at / block_bytes][s.at % block_bytes];
    ++s.at;
    return b;
}

std::uint64_t get_number(Script& s)
{
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = get(s);
        n |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (b < 0x80)
            return n;
    }
}

void store(Script& s, const Line& line)
{
    if (const std::uint64_t gap = s.lines_read - s.last_stored - 1; gap > 0) {
        put(s, code_gap);
        put_number(s, gap);
    }
    s.last_stored = s.lines_read;
    ++s.lines_stored;
    if (line.kind == Line::wait) {
        put(s, line.polls == 1 ? code_wait | flag_one : code_wait);
        if (line.polls != 1)
            put_number(s, static_cast<std::uint64_t>(line.polls));
        return;
    }
    if (line.kind == Line::snap) {
        put(s, code_snap);
        put_number(s, line.file.size());
        for (const char c : line.file)
            put(s, static_cast<std::uint8_t>(c));
        return;
    }
    for (size_t i = 0; i < line.actions.size(); ++i) {
        const Action& a = line.actions[i];
        const std::uint8_t last = i + 1 == line.actions.size() ? flag_last : 0;
        switch (a.kind) {
        case Action::key: put(s, code_key | last); break;
        case Action::mouse:
            put(s, code_mouse | last);
            put_number(s, zigzag(a.x));
            put_number(s, zigzag(a.y));
            break;
        case Action::down:
        case Action::up:
            put(s, static_cast<std::uint8_t>((a.kind == Action::down ? code_down : code_up) | last | a.buttons << 4));
            break;
        }
    }
}

std::string message(const Script& s, std::uint64_t number, std::string_view what)
{
    return printable(s.name) + ':' + std::to_string(number) + ": " + printable(what);
}

// The script is given up: what it held is let go first, so that there is
// memory for the message.
std::string out_of_memory(Script& s, std::uint64_t number)
{
    decltype(s.blocks)().swap(s.blocks);
    std::string().swap(s.partial);
    s.size = 0;
    s.lines_stored = 0;
    return message(s, number, "out of memory");
}

// Reads one whole line, without its newline; stores it unless it is blank
// or a comment.
std::string read_line(Script& s, std::string_view text, Line& line)
{
    ++s.lines_read;
    if (s.lines_read == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") // a byte-order mark, as editors write it
        text.remove_prefix(3);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (std::string e = parse_line(text, line); !e.empty())
        return message(s, s.lines_read, e);
    if (line.kind != Line::input || !line.actions.empty())
        store(s, line);
    return "";
}

} // namespace

std::string read_script(Script& s, std::string_view piece)
{
    try {
        Line line;
        while (!piece.empty()) {
            const size_t end = piece.find('\n');
            const std::string_view text = piece.substr(0, end);
            if (s.partial.size() + text.size() > max_line)
                return message(s, s.lines_read + 1, "line too long");
            if (end == std::string_view::npos) {
                s.partial += text;
                return "";
            }
            piece.remove_prefix(end + 1);
            std::string e;
            if (s.partial.empty()) {
                e = read_line(s, text, line);
            } else {
                s.partial += text;
                e = read_line(s, s.partial, line);
                s.partial.clear();
            }
            if (!e.empty())
                return e;
            // Runs of blank lines cost a count, not a line each.
            size_t blanks = 0;
            while (blanks < piece.size() && piece[blanks] == '\n')
                ++blanks;
            s.lines_read += blanks;
            piece.remove_prefix(blanks);
        }
        return "";
    } catch (const std::bad_alloc&) {
        return out_of_memory(s, s.lines_read + 1);
    }
}

std::string end_script(Script& s)
{
    if (s.partial.empty())
        return "";
    std::string text;
    text.swap(s.partial);
    try {
        Line line;
        return read_line(s, text, line);
    } catch (const std::bad_alloc&) {
        return out_of_memory(s, s.lines_read);
    }
}

bool take_line(Script& s, Line& line)
{
    if (s.lines_taken == s.lines_stored)
        return false;
    line.actions.clear();
    line.file.clear();
    line.polls = 0;
    std::uint8_t b = get(s);
    ++s.last_taken;
    if ((b & 7) == code_gap) {
        s.last_taken += get_number(s);
        b = get(s);
    }
    line.number = s.last_taken;
    ++s.lines_taken;
    switch (b & 7) {
    case code_wait:
        line.kind = Line::wait;
        line.polls = b & flag_one ? 1 : static_cast<long long>(get_number(s));
        return true;
    case code_snap: {
        line.kind = Line::snap;
        const std::uint64_t n = get_number(s);
        line.file.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i)
            line.file += static_cast<char>(get(s));
        return true;
    }
    default: break;
    }
    line.kind = Line::input;
    for (;; b = get(s)) {
        Action a {};
        switch (b & 7) {
        case code_key: a.kind = Action::key; break;
        case code_mouse:
            a.kind = Action::mouse;
            a.x = unzigzag(get_number(s));
            a.y = unzigzag(get_number(s));
            break;
        default:
            a.kind = (b & 7) == code_down ? Action::down : Action::up;
            a.buttons = b >> 4;
            break;
        }
        line.actions.push_back(a);
        if (b & flag_last)
            return true;
    }
}

} // namespace pc
