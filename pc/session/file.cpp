#include "pc/session/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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
    for (int i = 0; i < held_count; ++i)
        sigaction(held_list[i], &noting, &saved[i]);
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

int write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Root may write to any file, but a file whose mode allows no writing is
// refused for everyone, as it would be for its owner.
int may_write(const std::string& path, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0)
        return EACCES;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int write_into(const std::string& path, std::string_view data, bool wait_for_reader)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (wait_for_reader ? 0 : O_NONBLOCK));
    if (fd < 0)
        return errno;
    if (!wait_for_reader)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int e = write_all(fd, data);
    if (close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    return e;
}

// Where a chain of symbolic links ends (the name may not exist yet), so that
// the file is made there and the links stay links.
int follow(std::string& path)
{
    for (int hops = 0;; ++hops) {
        struct stat st { };
        if (lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops == 40)
            return ELOOP;
        std::string target(256, '\0');
        for (;;) {
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                return errno;
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A relative target is relative to the link's own folder.
        const size_t slash = path.rfind('/');
        if (target.starts_with('/') || slash == std::string::npos)
            path = target;
        else
            path.replace(slash + 1, std::string::npos, target);
    }
}

// A new file with the usual permissions (mkstemp makes it private).
int write_new(int fd, std::string_view data)
{
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    int e = write_all(fd, data);
    if (e == 0 && fsync(fd) != 0)
        e = errno;
    if (close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    return e;
}

// Without hard links (FAT, some network file systems) the name is made with
// O_EXCL and written in place, and removed again if the write fails.
int create_in_place(const std::string& path, std::string_view data)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const int e = write_new(fd, data);
    if (e != 0)
        unlink(path.c_str());
    return e;
}

// Through a short temporary name in the target's folder, so that a name of
// any legal length works.
int put_through_temporary(const std::string& target, std::string_view data, Put how)
{
    const size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + ".pixorb-XXXXXX";
    hold_signals();
    const int fd = mkstemp(temp.data());
    int e = fd < 0 ? errno : write_new(fd, data);
    if (fd >= 0 && e == 0 && how == Put::replace && std::rename(temp.c_str(), target.c_str()) != 0)
        e = errno;
    if (fd >= 0 && e == 0 && how == Put::create && link(temp.c_str(), target.c_str()) != 0)
        e = errno;
    if (fd >= 0 && (e != 0 || how == Put::create))
        unlink(temp.c_str());
    if (how == Put::create && (e == EPERM || e == EOPNOTSUPP || e == ENOSYS))
        e = create_in_place(target, data);
    release_signals();
    return e;
}

} // namespace

Written put_file(const std::string& path, std::string_view data, Put how)
{
    struct stat st { };
    if (stat(path.c_str(), &st) == 0) {
        const bool device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
        if (how == Put::create && !device)
            return result(EEXIST);
        if (S_ISDIR(st.st_mode))
            return result(EISDIR);
        if (S_ISSOCK(st.st_mode))
            return {EINVAL, "Is a socket"};
        if (S_ISBLK(st.st_mode))
            return {EINVAL, "Is a block device"};
        if (const int e = may_write(path, st))
            return result(e);
        if (device)
            return result(write_into(path, data, how == Put::replace));
    } else if (errno != ENOENT) {
        return result(errno);
    }
    std::string target = path;
    if (const int e = follow(target))
        return result(e);
    return result(put_through_temporary(target, data, how));
}

} // namespace pc
