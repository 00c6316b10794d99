/*
 * Turns script text into Lines and back, and plays a Line's input into the machine. parse_script
 * splits the text, parse_line tells a wait or a snap from input, and parse_action reads one
 * command between semicolons. Errors travel up as text, with "" for success, and parse_script puts
 * the script's name and the line number in front.
 */
#include "pc/script.h"

#include <charconv>

#include "pc/machine.h"

namespace pc {
namespace {

// The words are views into s, valid only while its text lives. Runs of blanks and tabs give no
// empty words, so a blank line yields an empty vector, which callers must rule out before they
// read w[0].
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            w.push_back(s.substr(start, i - start));
    }
    return w;
}

// The whole word must be the number: from_chars stops at the x of "12x", so p is not end. It also
// takes no leading plus sign.
bool number(std::string_view s, long long lo, long long hi, long long& out)
{
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc {} && p == end && out >= lo && out <= hi;
}

// One bit for each button, so names can be combined; 0 marks an unknown name. format_line spells
// the same bits out again.
unsigned button(std::string_view name)
{
    if (name == "left")
        return 1;
    if (name == "right")
        return 2;
    if (name == "middle")
        return 4;
    return 0;
}

// One of key, mouse, down, up; returns what is wrong, or "".
std::string parse_action(const std::vector<std::string_view>& w, Action& a)
{
    const std::string_view verb = w[0];
    const std::string v(verb);
    if (verb == "key") {
        a.kind = Action::key;
        return w.size() == 1 ? "" : "'key' takes no value";
    }
    if (verb == "mouse") {
        a.kind = Action::mouse;
        if (w.size() != 3)
            return "'mouse' takes two numbers, X and Y";
        long long x = 0, y = 0;
        if (!number(w[1], -32768, 32767, x) || !number(w[2], -32768, 32767, y))
            return "'mouse' takes two whole numbers from -32768 to 32767";
        a.x = static_cast<int>(x);
        a.y = static_cast<int>(y);
        return "";
    }
    if (verb == "down" || verb == "up") {
        a.kind = verb == "down" ? Action::down : Action::up;
        if (w.size() < 2)
            return "'" + v + "' names one or more buttons: left, right, middle";
        for (size_t i = 1; i < w.size(); ++i) {
            const unsigned b = button(w[i]);
            if (!b)
                return "unknown button '" + std::string(w[i]) + "' (left, right or middle)";
            // "down left right" gives 1 | 2 = 3; naming a button twice changes nothing.
            a.buttons |= b;
        }
        return "";
    }
    // parse_line handles lines whose first word is wait or snap, so these get here only beside a
    // semicolon, as in "key; wait".
    if (verb == "wait" || verb == "snap")
        return "'" + v + "' stands alone on its line";
    return "unknown command '" + v + "'";
}

// Returns what is wrong with the line, or "".
std::string parse_line(std::string_view text, Line& line)
{
    const auto w = words(text);
    // There is a first word: parse_script skips blank lines before calling.
    if (w[0] == "wait") {
        line.kind = Line::wait;
        line.polls = 1;
        if (w.size() > 2)
            return "'wait' takes at most one number";
        if (w.size() == 2 && !number(w[1], 0, 1'000'000'000'000, line.polls))
            return "'wait' takes a whole number of polls from 0";
        return "";
    }
    if (w[0] == "snap") {
        line.kind = Line::snap;
        if (w.size() != 2)
            return "'snap' takes one file name";
        line.file = w[1];
        return "";
    }
    line.kind = Line::input;
    size_t start = 0;
    while (true) {
        const size_t semi = text.find(';', start);
        // For "key; mouse 10 20" semi is 3: the first part is "key", and the next starts at 4. A
        // trailing ';' leaves an empty part, which is refused.
        const auto part = words(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
        if (part.empty())
            return "empty command between ';'";
        Action a {};
        if (std::string e = parse_action(part, a); !e.empty())
            return e;
        line.actions.push_back(a);
        if (semi == std::string_view::npos)
            return "";
        start = semi + 1;
    }
}

} // namespace

bool parse_script(std::string_view text, const std::string& name, std::vector<Line>& lines, std::string& error)
{
    // On an error, lines keeps what was read before the bad line.
    lines.clear();
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view s = text.substr(start, end - start);
        // Without a final newline end is the text's size, so start passes it and the loop ends.
        start = end + 1;
        // Counted before blank lines and comments are skipped, so that errors give the line's
        // place in the file.
        ++number;
        if (!s.empty() && s.back() == '\r')
            s.remove_suffix(1);
        const auto w = words(s);
        // A comment needs a line of its own: in "key # x" the rest counts as a value and is
        // refused.
        if (w.empty() || w[0][0] == '#')
            continue;
        Line line;
        line.number = number;
        if (std::string e = parse_line(s, line); !e.empty()) {
            error = name;
            error += ':' + std::to_string(number) + ": " + e;
            return false;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

// Writes a line in the form parse_line reads. A bare "wait" stands for one poll, so only other
// counts are written out.
std::string format_line(const Line& line)
{
    if (line.kind == Line::wait)
        return line.polls == 1 ? "wait" : "wait " + std::to_string(line.polls);
    if (line.kind == Line::snap)
        return "snap " + line.file;
    std::string text;
    for (const Action& a : line.actions) {
        if (!text.empty())
            text += "; ";
        switch (a.kind) {
        case Action::key: text += "key"; break;
        case Action::mouse: text += "mouse " + std::to_string(a.x) + ' ' + std::to_string(a.y); break;
        case Action::down:
        case Action::up:
            text += a.kind == Action::down ? "down" : "up";
            for (const auto& [bit, name] : {std::pair {1U, "left"}, {2U, "right"}, {4U, "middle"}})
                if (a.buttons & bit)
                    text += std::string(" ") + name;
            break;
        }
    }
    return text;
}

// Actions run in the order written. A parsed wait or snap holds none, so nothing happens for it
// here.
void apply(const Line& line)
{
    for (const Action& a : line.actions) {
        switch (a.kind) {
        case Action::key: press_key(); break;
        case Action::mouse: move_mouse(a.x, a.y); break;
        case Action::down: press_buttons(a.buttons); break;
        case Action::up: release_buttons(a.buttons); break;
        }
    }
}

} // namespace pc
