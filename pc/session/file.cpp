#include "pc/session/file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/host/host.h"

namespace pc {
namespace {

Written result(int error) { return {error, error ? std::strerror(error) : ""}; }

// While a temporary file exists, a signal that would end the process is only
// noted (whichever thread it reaches); once the file is gone the old actions
// are back and the first noted signal is raised again, so it ends the process
// (or reaches its handler) as usual.
volatile std::sig_atomic_t held = 0;
int held_list[64];
int held_count = 0;
struct sigaction saved[64];

void note_signal(int signal)
{
    if (held == 0)
        held = signal;
}

void hold_signals()
{
    held = 0;
    held_count = host::ending_signals(held_list);
    struct sigaction noting { };
    noting.sa_handler = note_signal;
    sigfillset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    // A file-size limit is met by the write itself, which then fails with
    // EFBIG like any other write error.
    struct sigaction ignoring { };
    ignoring.sa_handler = SIG_IGN;
    for (int i = 0; i < held_count; ++i)
        sigaction(held_list[i], held_list[i] == SIGXFSZ ? &ignoring : &noting, &saved[i]);
}

void release_signals()
{
    for (int i = 0; i < held_count; ++i)
        sigaction(held_list[i], &saved[i], nullptr);
    if (const int signal = held) {
        held = 0;
        std::raise(signal);
    }
}

constexpr int impatient_ms = 1000; // how long Put::create waits for a reader that does not read

// Writes all of data. A patient write waits as long as the reader takes; an
// impatient one gives up (ETIMEDOUT) when the reader has taken nothing for
// impatient_ms, or when a signal comes. It then writes at most PIPE_BUF bytes
// at a time, each once poll says there is room, so no write blocks.
int write_all(int fd, std::string_view data, bool patient = true)
{
    while (!data.empty()) {
        if (!patient) {
            pollfd p {fd, POLLOUT, 0};
            const int ready = poll(&p, 1, impatient_ms);
            if (ready < 0)
                return errno;
            if (ready == 0)
                return ETIMEDOUT;
        }
        const size_t size = patient ? data.size() : std::min<size_t>(data.size(), PIPE_BUF);
        const ssize_t n = write(fd, data.data(), size);
        if (n < 0 && errno == EINTR && patient)
            continue;
        if (n < 0 && errno == EAGAIN && !patient)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

Written failed(int error)
{
    if (error == ETIMEDOUT)
        return {error, "nothing reads what is written into it (given up after a second)"};
    return result(error);
}

// Root may write to any file, but a file whose mode allows no writing is
// refused for everyone, as it would be for its owner.
int may_write(const std::string& path, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0)
        return EACCES;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A character device or a FIFO. Without patience a FIFO without a reader is
// not waited for, and the descriptor stays non-blocking.
int write_into(const std::string& path, std::string_view data, bool patient)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (patient ? 0 : O_NONBLOCK));
    if (fd < 0)
        return errno;
    int e = write_all(fd, data, patient);
    if (close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    return e;
}

bool digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string real_path(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
}

// The descriptor that a name stands for, as /dev/stdout, /dev/fd/N or
// /proc/self/fd/N (or any other spelling of this process's descriptor
// folder) do; -1 for any other name.
int descriptor_named(const std::string& path)
{
    for (const auto& [name, fd] : {std::pair {"/dev/stdin", 0}, std::pair {"/dev/stdout", 1}, {"/dev/stderr", 2}})
        if (path == name)
            return fd;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || !digits(std::string_view(path).substr(slash + 1)) || path.size() - slash > 10)
        return -1;
    const std::string folder = path.substr(0, slash);
    const int fd = std::stoi(path.substr(slash + 1));
    if (folder == "/dev/fd" || folder == "/proc/self/fd" || folder == "/proc/thread-self/fd")
        return fd;
    const std::string real = real_path(folder);
    if (!real.empty() && (real == real_path("/proc/self/fd") || real == real_path("/proc/thread-self/fd")))
        return fd;
    return -1;
}

// Written into an open descriptor as a shell's redirection (>&N) would: at
// its offset, or at the end when it is open for appending. Data added to the
// end of a regular file is cut off again if it cannot all be written.
int write_descriptor(int fd, std::string_view data, Put how)
{
    struct stat st { };
    if (fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return write_all(fd, data, how == Put::replace);
    if (how == Put::create)
        return EEXIST;
    const int flags = fcntl(fd, F_GETFL);
    const off_t before = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(fd, 0, SEEK_CUR);
    hold_signals();
    const int e = write_all(fd, data);
    if (e != 0 && before == st.st_size)
        (void)ftruncate(fd, before);
    release_signals();
    return e;
}

// The first symbolic link along path, from its start: end is where the
// link's own name ends (path up to there names it), or npos when no
// component is a link up to the last one or the first that does not exist
// yet. st is the link's.
Written first_link(const std::string& path, size_t& end, struct stat& st)
{
    for (size_t at = path.find_first_not_of('/'); at != std::string::npos; at = path.find_first_not_of('/', end)) {
        end = std::min(path.find('/', at), path.size());
        if (lstat(path.substr(0, end).c_str(), &st) != 0) {
            end = std::string::npos;
            return errno == ENOENT ? Written {} : result(errno);
        }
        if (S_ISLNK(st.st_mode))
            return {};
        if (end == path.size())
            break;
    }
    end = std::string::npos;
    return {};
}

// Follows the symbolic links in path, each one where it stands (a folder's
// on the way, the last name's), until none is left (the name may not exist
// yet), as the kernel's protection of shared folders would, whatever the
// machine's setting: a link in a sticky folder that anyone may write is
// followed only if it is the runner's own or the folder owner's. Stops early
// at a name that stands for one of this process's descriptors, and sets fd.
Written follow(std::string& path, int& fd)
{
    for (int hops = 0;; ++hops) {
        if ((fd = descriptor_named(path)) >= 0)
            return {};
        size_t end = 0;
        struct stat st { };
        if (Written w = first_link(path, end, st); w.error != 0 || end == std::string::npos)
            return w;
        if (hops == 40)
            return result(ELOOP);
        const std::string link = path.substr(0, end);
        const size_t slash = link.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
        struct stat shared { };
        if (stat(folder.c_str(), &shared) == 0 && (shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH) &&
            st.st_uid != geteuid() && st.st_uid != shared.st_uid)
            return {EACCES, "Permission denied (another user's link in a sticky folder open to all)"};
        std::string target(256, '\0');
        for (;;) {
            const ssize_t n = readlink(link.c_str(), target.data(), target.size());
            if (n < 0)
                return result(errno);
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A relative target is relative to the link's own folder.
        if (!target.starts_with('/') && slash != std::string::npos)
            target.insert(0, link, 0, slash + 1);
        path.replace(0, end, target);
    }
}

// A new file with the usual permissions, or with the mode, owner and group of
// the file it replaces (as far as the runner may give them).
int write_new(int fd, std::string_view data, const struct stat* old)
{
    if (old) {
        if (fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        fchmod(fd, old->st_mode & 0777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    int e = write_all(fd, data);
    if (e == 0 && fsync(fd) != 0)
        e = errno;
    if (close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    return e;
}

// A private new file under a name of its own in the folder, as mkstemp
// makes, beside the target; relative to the folder, so that it is no longer
// than the target's name whatever its length.
int make_temporary(int folder, std::string& name)
{
    static uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(getpid()) << 32);
    const char* const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        name = ".pixorb-";
        for (int i = 0; i < 6; ++i)
            name += letters[(state >> (16 + 6 * i)) % 62];
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Without hard links (FAT, some network file systems) the name is made with
// O_EXCL and written in place, and removed again if the write fails.
int create_in_place(int folder, const std::string& name, std::string_view data)
{
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const int e = write_new(fd, data, nullptr);
    if (e != 0)
        unlinkat(folder, name.c_str(), 0);
    return e;
}

// The target's folder, opened to make names in (needing no right to read it).
int open_folder(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    return host::open_folder(folder);
}

// Through a short temporary name in the target's folder, moved into place
// once it is whole.
int put_through_temporary(const std::string& target, std::string_view data, Put how, const struct stat* old)
{
    const int folder = open_folder(target);
    if (folder < 0)
        return errno;
    const std::string base = target.substr(target.rfind('/') + 1);
    std::string temp;
    hold_signals();
    const int fd = make_temporary(folder, temp);
    int e = fd < 0 ? errno : write_new(fd, data, old);
    if (fd >= 0 && e == 0 && how == Put::replace && renameat(folder, temp.c_str(), folder, base.c_str()) != 0)
        e = errno;
    if (fd >= 0 && e == 0 && how == Put::create && linkat(folder, temp.c_str(), folder, base.c_str(), 0) != 0)
        e = errno;
    if (fd >= 0 && (e != 0 || how == Put::create))
        unlinkat(folder, temp.c_str(), 0);
    if (how == Put::create && (e == EPERM || e == EOPNOTSUPP || e == ENOSYS))
        e = create_in_place(folder, base, data);
    release_signals();
    close(folder);
    return e;
}

} // namespace

Written put_file(const std::string& path, std::string_view data, Put how)
{
    std::string target = path;
    int fd = -1;
    if (Written w = follow(target, fd); w.error != 0)
        return w;
    if (fd >= 0)
        return failed(write_descriptor(fd, data, how));
    struct stat st { };
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        const bool device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
        if (how == Put::create && !device)
            return result(EEXIST);
        if (S_ISDIR(st.st_mode))
            return result(EISDIR);
        if (S_ISSOCK(st.st_mode))
            return {EINVAL, "Is a socket"};
        if (S_ISBLK(st.st_mode))
            return {EINVAL, "Is a block device"};
        if (const int e = may_write(target, st))
            return result(e);
        if (device)
            return failed(write_into(target, data, how == Put::replace));
    } else if (errno != ENOENT) {
        return result(errno);
    }
    return failed(put_through_temporary(target, data, how, exists ? &st : nullptr));
}

} // namespace pc
