// The host in WebAssembly (emscripten, in node or on a page): the command
// line from the JavaScript runtime; nothing is told of processors.
#include <emscripten.h>
#include <fcntl.h>

#include <algorithm>

#include "pc/host/host.h"

// The command line as the JavaScript runtime was given it, NUL-separated;
// returns the size it needs.
EM_JS(int, js_command_line, (char* out, int size), {
    const all = [thisProgram].concat(arguments_).join(String.fromCharCode(0));
    return out ? stringToUTF8(all, out, size) : lengthBytesUTF8(all) + 1;
});

namespace host {

std::vector<std::string> command_line()
{
    std::vector<std::string> args;
    std::string all(static_cast<size_t>(js_command_line(nullptr, 0)), '\0');
    all.resize(static_cast<size_t>(js_command_line(all.data(), static_cast<int>(all.size()))));
    for (size_t i = 0; i <= all.size();) {
        const size_t end = std::min(all.find('\0', i), all.size());
        args.push_back(all.substr(i, end - i));
        i = end + 1;
    }
    return args;
}

// The programs are modules of a page or of node: no folder of their own.
std::string program_folder() { return ""; }

std::vector<int> allowed_cpus() { return {}; }
int current_cpu() { return -1; }
bool run_on(const std::vector<int>&) { return false; }

bool can_thread()
{
#if defined(__EMSCRIPTEN_PTHREADS__)
    return true;
#else
    return false;
#endif
}

int open_folder(const std::string& folder) { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The process's signals go to the JavaScript runtime, never into the module:
// there is none to hold.
int ending_signals(int (&)[64]) { return 0; }

} // namespace host
