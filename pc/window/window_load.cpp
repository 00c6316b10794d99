// The window front-end for programs built with it as a module
// (pixorb-window.so): loaded at the first window, never unloaded.
#include <dlfcn.h>

#include <string>

#include "pc/host/host.h"
#include "pc/run/status.h"
#include "pc/window/window.h"

namespace pc {

const Frontend& window_start(const Settings& settings)
{
    // The module is looked for only from the program's folder, never on a
    // path that the environment could change.
    const std::string folder = host::program_folder();
    std::string errors;
    // Where the install puts it, then beside the program (a build tree).
    for (const std::string& file :
        {folder + PIXORB_WINDOW_MODULE_DIR "/pixorb-window.so", folder + "pixorb-window.so"}) {
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        using Start = const Frontend* (*)(const Settings&);
        if (const auto start = module ? reinterpret_cast<Start>(dlsym(module, "pixorb_window_start")) : nullptr)
            return *start(settings);
        const char* why = dlerror();
        errors += std::string(errors.empty() ? "" : "; ") + (why ? why : file + ": no window in it");
    }
    refuse(exit_no_window, program_name() + ": cannot load the window (" + errors + ")");
}

} // namespace pc
