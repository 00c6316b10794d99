#include "pc/session/record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/machine/machine.h"
#include "pc/run/frontend.h"

namespace pc {
namespace {

int fd = -1;
std::string path;
uint64_t idle = 0; // polls not yet written
std::string error;

// The polls since the program last did anything but poll. The programs wait
// by polling, so the answers of those polls were seen and dropped, but for
// the last: they are written as one poll that hands in all they did.
struct Quiet {
    bool open = false; // a poll has been taken since the program's last work
    bool moved = false;
    int x = 0, y = 0; // where the last move went
    unsigned held = 0; // the buttons down when it began
    unsigned buttons = 0; // and now
    unsigned changed = 0; // those pressed or released meanwhile
    bool key = false;
};
Quiet quiet;
unsigned buttons = 0; // down, as the lines written so far leave them
std::uint64_t work_seen = 0;

// One line with one write, so a line is never interleaved; a line that could
// not be written whole is cut off again, since a cut line could read as some
// other input.
void write_line(const std::string& text)
{
    if (fd < 0)
        return;
    const std::string line = text + '\n';
    const off_t before = lseek(fd, 0, SEEK_CUR);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write the record " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            if (done > 0 && before >= 0)
                (void)ftruncate(fd, before);
            close(fd);
            fd = -1;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The idle polls not yet written, as one wait line.
std::string folded_wait()
{
    Line wait;
    wait.kind = Line::wait;
    wait.polls = idle;
    return format_line(wait);
}

void write_pending()
{
    if (idle == 0)
        return;
    const std::string line = folded_wait();
    idle = 0;
    write_line(line);
}

// One poll that hands in what the quiet polls did: the last position, each
// button's change (a button released and pressed again, or the other way
// round, as both), and a key.
Line folded(const Quiet& q)
{
    Line line;
    if (q.moved)
        line.actions.push_back({Action::mouse, q.x, q.y});
    for (const unsigned b : {1U, 2U, 4U}) {
        if (!(q.changed & b))
            continue;
        const bool was = q.held & b, is = q.buttons & b;
        if (was == is)
            line.actions.push_back({was ? Action::up : Action::down, 0, 0, b});
        line.actions.push_back({is ? Action::down : Action::up, 0, 0, b});
    }
    if (q.key)
        line.actions.push_back({Action::key});
    return line;
}

void add(Quiet& q, const Line& line)
{
    if (!q.open)
        q = {true, false, 0, 0, buttons, buttons};
    for (const Action& a : line.actions) {
        switch (a.kind) {
        case Action::key: q.key = true; break;
        case Action::mouse:
            q.moved = true;
            q.x = a.x;
            q.y = a.y;
            break;
        case Action::down:
        case Action::up:
            q.changed |= a.buttons;
            q.buttons = a.kind == Action::down ? q.buttons | a.buttons : q.buttons & ~a.buttons;
            break;
        }
    }
}

// The quiet polls so far, written as one; an idle one joins the wait.
void write_quiet()
{
    if (!quiet.open)
        return;
    const Line line = folded(quiet);
    buttons = quiet.buttons;
    quiet.open = false;
    if (line.actions.empty()) {
        ++idle;
        return;
    }
    write_pending();
    write_line(format_line(line));
}

} // namespace

// The file is emptied only once it is locked: a record that another run is
// writing is left alone. A file system without locks records unlocked.
bool record_open(const std::string& file, std::string& why)
{
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "cannot create the record " + file + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        why = "cannot create the record " + file + ": another run is recording to it";
        close(fd);
        fd = -1;
        return false;
    }
    struct stat st { };
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        why = "cannot create the record " + file + ": " + std::strerror(errno);
        close(fd);
        fd = -1;
        return false;
    }
    path = file;
    idle = 0;
    quiet = {};
    buttons = mouse().buttons;
    work_seen = work();
    error.clear();
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    write_line("# " + file_word(program_name()) + ", recorded " + date);
    return true;
}

void record_input(const Line& line)
{
    if (fd < 0)
        return;
    if (work() != work_seen)
        write_quiet(); // the program answered the last poll, which ended them
    work_seen = work();
    add(quiet, line);
}

void record_snap(const std::string& file)
{
    if (fd < 0)
        return;
    write_quiet();
    write_pending();
    Line snap;
    snap.kind = Line::snap;
    snap.file = file;
    write_line(format_line(snap));
}

std::string record_pending()
{
    const Line line = quiet.open ? folded(quiet) : Line {};
    const std::uint64_t polls = idle + (quiet.open && line.actions.empty() ? 1 : 0);
    std::string text;
    if (polls > 0) {
        Line wait;
        wait.kind = Line::wait;
        wait.polls = static_cast<long long>(polls);
        text = format_line(wait) + '\n';
    }
    return line.actions.empty() ? text : text + format_line(line) + '\n';
}

const std::string& record_error() { return error; }

void record_close()
{
    write_quiet();
    write_pending();
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace pc
