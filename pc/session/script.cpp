/*
 * Turns one line of script text into a Line, turns a Line back into text, and plays its actions on
 * the machine. parse_line reads the first word and picks a parser; token cuts the words, and one
 * index passed by reference through the helpers marks how far the text has been read. A parser
 * hands back an error message, with "" for success. format_line goes the other way, where quoted
 * writes the escapes that file_name undoes, so the two must change together. Nothing is kept
 * between calls.
 */
#include "pc/session/script.h"

#include <algorithm>
#include <charconv>

#include "pc/machine/machine.h"

namespace pc {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// and count as control bytes.
bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The next word of text from i: blanks skipped, ";" on its own, or a word that
// starts with '"' running to the next '"' not escaped by '\'. "" at the end.
std::string_view token(std::string_view text, size_t& i)
{
    while (i < text.size() && blank(text[i]))
        ++i;
    const size_t start = i;
    if (i == text.size())
        return {};
    if (text[i] == ';') {
        ++i;
    } else if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"')
            i += text[i] == '\\' ? 2 : 1;
        i = std::min(i + 1, text.size());
    } else {
        while (i < text.size() && !blank(text[i]) && text[i] != ';')
            ++i;
    }
    return text.substr(start, i - start);
}

// True when the whole word is a decimal number from lo to hi; "12x" fails because the conversion
// stops before the end. out may already hold an out-of-range value when this returns false.
bool number(std::string_view s, long long lo, long long hi, long long& out)
{
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc {} && p == end && out >= lo && out <= hi;
}

// The value of a hex digit of either case, or -1 for any other character.
int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char hex_digits[] = "0123456789abcdef";

void put_hex(std::string& out, char c)
{
    // Unsigned, so that the shift gives an index from 0 to 15 and never a negative one.
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += hex_digits[b >> 4];
    out += hex_digits[b & 15];
}

// A file name as written: a bare word is taken as it is; a quoted one has its
// escapes \" \\ \t \n \xHH replaced. Returns what is wrong, or "".
std::string file_name(std::string_view word, std::string& file)
{
    file.clear();
    // word must not be empty; parse_snap calls this only after counting exactly one word.
    if (word[0] != '"') {
        file = word;
    } else {
        size_t i = 1;
        for (; i < word.size() && word[i] != '"'; ++i) {
            if (word[i] != '\\') {
                file += word[i];
                continue;
            }
            // A backslash at the very end gives NUL here, which matches no escape and so is
            // refused.
            const char e = ++i < word.size() ? word[i] : '\0';
            if (e == '"' || e == '\\')
                file += e;
            else if (e == 't')
                file += '\t';
            else if (e == 'n')
                file += '\n';
            else if (e == 'x' && i + 2 < word.size() && hex(word[i + 1]) >= 0 && hex(word[i + 2]) >= 0) {
                // For \x41 this is 4 * 16 + 1 = 65, the letter A. The index then rests on the
                // second digit, and the loop steps past it.
                file += static_cast<char>(hex(word[i + 1]) * 16 + hex(word[i + 2]));
                i += 2;
            } else
                return "unknown escape in a quoted file name (\\\" \\\\ \\t \\n \\xHH)";
        }
        if (i == word.size())
            return "a quoted file name has no closing '\"'";
    }
    if (file.empty())
        return "'snap' takes one file name";
    // Checked after the escapes are replaced, since \x00 can put a NUL into the name.
    if (file.find('\0') != std::string::npos)
        return "a file name cannot hold a NUL byte";
    return "";
}

// One bit per button, so that several can be joined in one mask; 0 means the name is unknown.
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

// The words after wait or snap, up to the end of the line; "" when there are
// none. Sets count to how many, and alone to whether no ';' follows.
std::string_view arguments(std::string_view text, size_t& i, int& count, bool& alone)
{
    std::string_view first;
    count = 0;
    for (std::string_view w = token(text, i); !w.empty(); w = token(text, i)) {
        // A quoted ";" keeps its quotes in the word, so it is not taken for the separator.
        if (w == ";") {
            alone = false;
            return first;
        }
        if (count++ == 0)
            first = w;
    }
    alone = true;
    return first;
}

std::string parse_wait(std::string_view text, size_t& i, Line& line)
{
    line.kind = Line::wait;
    // A bare "wait" is one poll; a number given below overwrites this.
    line.polls = 1;
    int count = 0;
    bool alone = true;
    const std::string_view polls = arguments(text, i, count, alone);
    if (!alone)
        return "'wait' stands alone on its line";
    if (count > 1)
        return "'wait' takes at most one number";
    if (count == 1 && !number(polls, 0, 1'000'000'000'000, line.polls))
        return "'wait' takes a whole number of polls from 0";
    return "";
}

std::string parse_snap(std::string_view text, size_t& i, Line& line)
{
    line.kind = Line::snap;
    int count = 0;
    bool alone = true;
    const std::string_view name = arguments(text, i, count, alone);
    if (!alone)
        return "'snap' stands alone on its line";
    if (count != 1)
        return "'snap' takes one file name";
    return file_name(name, line.file);
}

// One of key, mouse, down, up, with its values up to the next ';' or the end
// of the line; more is set when a ';' ended it. Returns what is wrong, or "".
std::string parse_action(std::string_view verb, std::string_view text, size_t& i, Action& a, bool& more)
{
    // Only two values are kept, but count goes on, so a third one is still noticed and refused.
    std::string_view values[2];
    int count = 0;
    more = false;
    a = Action {};
    if (verb == "key")
        a.kind = Action::key;
    else if (verb == "mouse")
        a.kind = Action::mouse;
    else if (verb == "down" || verb == "up")
        a.kind = verb == "down" ? Action::down : Action::up;
    else
        return "unknown command '" + std::string(verb) + "'";
    for (std::string_view w = token(text, i); !w.empty(); w = token(text, i)) {
        if (w == ";") {
            more = true;
            break;
        }
        if (a.kind == Action::down || a.kind == Action::up) {
            const unsigned b = button(w);
            if (!b)
                return "unknown button '" + std::string(w) + "' (left, right or middle)";
            // Naming a button twice is harmless: the bit is simply set again.
            a.buttons |= b;
        } else if (count < 2) {
            values[count] = w;
        }
        ++count;
    }
    if (a.kind == Action::key)
        return count == 0 ? "" : "'key' takes no value";
    if (a.kind == Action::mouse) {
        if (count != 2)
            return "'mouse' takes two numbers, X and Y";
        long long x = 0, y = 0;
        if (!number(values[0], -32768, 32767, x) || !number(values[1], -32768, 32767, y))
            return "'mouse' takes two whole numbers from -32768 to 32767";
        a.x = static_cast<int>(x);
        a.y = static_cast<int>(y);
        return "";
    }
    if (a.buttons == 0)
        return "'" + std::string(verb) + "' names one or more buttons: left, right, middle";
    return "";
}

// A name needs quotes when a bare word could not carry it, or would read as
// something else.
bool needs_quotes(std::string_view file)
{
    if (file.empty() || file[0] == '#')
        return true;
    for (const char c : file)
        if (blank(c) || c == ';' || c == '"' || c == '\\' || control(c))
            return true;
    return false;
}

// Tab and newline are tested before control, which would also match them, so they get their short
// escapes.
std::string quoted(std::string_view file)
{
    std::string out = "\"";
    for (const char c : file) {
        if (c == '"' || c == '\\')
            (out += '\\') += c;
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (control(c))
            put_hex(out, c);
        else
            out += c;
    }
    return out + '"';
}

} // namespace

std::string parse_line(std::string_view text, Line& line)
{
    // The caller may reuse one Line for many lines, so what the last one left is cleared; number
    // is left alone. After an error the Line may be partly filled: "key; foo" leaves the key
    // action in it.
    line.kind = Line::input;
    line.actions.clear();
    line.polls = 0;
    line.file.clear();
    size_t i = 0;
    std::string_view verb = token(text, i);
    // A '#' starts a comment only as the first word; in "key # x" it counts as a value, and the
    // line is refused.
    if (verb.empty() || verb[0] == '#')
        return "";
    if (verb == "wait")
        return parse_wait(text, i, line);
    if (verb == "snap")
        return parse_snap(text, i, line);
    // In "mouse 3 4; down left" parse_action stops after the ';' and sets more, so the next word
    // read is "down". A ';' at the end of the line leads to an empty verb and an error.
    for (bool more = true; more; verb = token(text, i)) {
        if (verb.empty() || verb == ";")
            return "empty command between ';'";
        if (verb == "wait" || verb == "snap")
            return "'" + std::string(verb) + "' stands alone on its line";
        Action a {};
        if (std::string e = parse_action(verb, text, i, a, more); !e.empty())
            return e;
        line.actions.push_back(a);
    }
    return "";
}

std::string format_line(const Line& line)
{
    // polls is not looked at for an input line, where parse_line leaves it 0; otherwise an idle
    // poll would come out as "wait 0".
    if (line.kind == Line::wait || (line.kind == Line::input && line.actions.empty()))
        return line.kind == Line::input || line.polls == 1 ? "wait" : "wait " + std::to_string(line.polls);
    if (line.kind == Line::snap)
        return "snap " + file_word(line.file);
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
            // Buttons come out in a fixed order whatever order they were read in: "down middle
            // left" gives mask 5 and is written "down left middle".
            for (const unsigned b : {1U, 2U, 4U})
                if (a.buttons & b)
                    text += b == 1 ? " left" : b == 2 ? " right" : " middle";
            break;
        }
    }
    return text;
}

std::string file_word(std::string_view file) { return needs_quotes(file) ? quoted(file) : std::string(file); }

// Backslashes stay as they are, so the result is for reading and cannot be turned back reliably.
std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (control(c))
            put_hex(out, c);
        else
            out += c;
    return out;
}

// Actions run in the order written, so "mouse 3 4; down left" moves before it presses. A wait or
// snap from parse_line holds no actions and does nothing here.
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
