// Writing a file safely: whole or not at all, through links, into devices,
// never over what its mode protects.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// What became of a write: error is 0, or an errno value, with reason the text
// to show for it.
struct Written {
    int error = 0;
    std::string reason;
};

enum class Put {
    replace, // a regular file at the name is replaced
    create, // a name in use is left alone: error EEXIST (cheap: nothing is written)
};

// Puts data at path, whole or not at all. A symbolic link is followed, but
// not one in a sticky folder open to all that is neither the runner's nor the
// folder owner's. A name that stands for one of this process's descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written into that descriptor,
// at its offset or appended. A character device or a FIFO is written into;
// with Put::create a FIFO without a reader is not waited for, nor one whose
// reader takes nothing for a second (ETIMEDOUT). A directory, socket or
// block device is refused. A regular file that its mode makes read-only is
// refused, even for root. A regular file, or a missing name, is written as a
// temporary file in the same folder (named relative to it, so any name the
// file system takes works) and moved into place once complete, keeping the
// replaced file's mode, and its owner and group where the runner may set
// them; while that file exists the signals that would end the process are
// held back, then take effect as usual once it is gone, and a file-size limit
// is a write error (EFBIG).
Written put_file(const std::string& path, std::string_view data, Put how);

} // namespace pc
