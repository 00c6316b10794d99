#include "pc/session/record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/run/frontend.h"

namespace pc {
namespace {

int fd = -1;
std::string path;
uint64_t idle = 0; // polls not yet written
std::string error;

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
    if (line.actions.empty()) {
        ++idle;
        return;
    }
    write_pending();
    write_line(format_line(line));
}

void record_snap(const std::string& file)
{
    if (fd < 0)
        return;
    write_pending();
    Line snap;
    snap.kind = Line::snap;
    snap.file = file;
    write_line(format_line(snap));
}

std::string record_pending() { return idle == 0 ? "" : folded_wait() + '\n'; }

const std::string& record_error() { return error; }

void record_close()
{
    write_pending();
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace pc
