#include "pc/frontend.h"

#include <cstdio>
#include <cstdlib>

#include "pc/script.h"
#include "pc/window.h"

namespace pc {
namespace {

enum class Kind { undecided, script, window };
Kind kind = Kind::undecided;

// A script in PIXORB_SCRIPT means a headless run; otherwise a window.
void choose()
{
    if (kind != Kind::undecided)
        return;
    const char* script = std::getenv("PIXORB_SCRIPT");
    const char* record = std::getenv("PIXORB_RECORD");
    if (script && *script && record && *record) {
        std::fprintf(stderr, "%s: PIXORB_RECORD records a window session; it cannot be used with PIXORB_SCRIPT\n",
            program_invocation_short_name);
        std::exit(2);
    }
    if (script && *script) {
        kind = Kind::script;
        script_open(script);
        std::atexit(script_close);
    } else {
        kind = Kind::window;
        window_start();
    }
}

} // namespace

void frontend_mode(int mode)
{
    choose();
    if (kind == Kind::window)
        window_mode(mode);
}

void frontend_tick()
{
    if (kind == Kind::window)
        window_tick();
}

void frontend_poll()
{
    choose();
    if (kind == Kind::script)
        script_poll();
    else
        window_poll();
}

void power_off(int status)
{
    if (kind == Kind::window)
        window_close();
    std::exit(status);
}

} // namespace pc
