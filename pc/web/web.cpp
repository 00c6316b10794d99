#include "pc/web/web.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/headless/headless.h"
#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "pc/run/status.h"
#include "pc/session/hold.h"
#include "pc/session/input.h"
#include "pc/session/png.h"
#include "pc/session/poll.h"
#include "pc/session/present.h"
#include "pc/session/record.h"

// The page's side (pc/web/page.js) is reached through Module; the program's
// blocking loops give the browser its turn by awaiting a promise (the build
// uses ASYNCIFY), so they run unchanged.

// (No arrow functions in these bodies: clang-format would split "=>".)

// Shows the picture, and the pointer layer (transparent but for the arrow).
EM_JS(void, page_show, (const uint32_t* picture, const uint32_t* pointer),
    { Module.show(HEAPU8.subarray(picture, picture + 256000), HEAPU8.subarray(pointer, pointer + 256000)); });

// Waits until the page posts input or ms have passed.
EM_ASYNC_JS(void, page_wait, (int ms), {
    await new Promise(function(resolve) {
        Module.wake = resolve;
        setTimeout(resolve, ms);
    });
    Module.wake = null;
});

// Lets the browser draw a frame.
EM_ASYNC_JS(void, page_frame, (), { await new Promise(function(resolve) { requestAnimationFrame(resolve); }); });

EM_JS(void, page_download, (const char* name, const char* type, const uint8_t* bytes, int size),
    { Module.download(UTF8ToString(name), UTF8ToString(type), HEAPU8.slice(bytes, bytes + size)); });

EM_JS(void, page_note, (const char* text), { Module.note(UTF8ToString(text)); });

// A script played before the user's turn: whether it came in a link (whose
// bad line is told, and the program starts afresh), and that it has ended.
EM_JS(bool, page_plays_link, (), { return !!Module.playsLink; });
EM_JS(void, page_refused_link, (const char* why), { Module.refusedLink(UTF8ToString(why)); });
EM_JS(void, page_played, (), { Module.played(); });

// The session so far, for a link to it.
EM_JS(void, page_session, (const char* text, int size), { Module.session(HEAPU8.slice(text, text + size)); });

// The run is over: the program returned to text mode (by_program), or the
// machine was switched off with status (the script ran out, a snap failed).
EM_JS(void, page_ended, (int status, bool by_program), { Module.ended(status, by_program); });

namespace pc {
namespace {

constexpr double frame_ms = 16; // the picture is shown at most this often during a sweep
constexpr int idle_wait_ms = 50; // a poll with nothing to do waits at most this long
constexpr unsigned ticks_a_look = 8; // ticks of the machine between two looks at the clock
const char* const record_file = "/session.txt";

struct Page {
    const Frontend* script = nullptr; // the headless front-end, when a script gives the input
    bool recording = false;
    int saves_wanted = 0; // clicks of "save picture": one is saved at each poll
    int saved = 0;
    bool ended = false;
    int end_status = exit_ok;
    double last_frame = 0;
    unsigned ticks = 0;
    uint32_t picture[width * height] {};
    uint32_t pointer[width * height] {};
    Shown shown;
};
Page p;

// Bytes in memory as the canvas wants them: red, green, blue, alpha.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t {b} << 16 | uint32_t {g} << 8 | r; }

void present()
{
    if (!changed_since(p.shown))
        return;
    const uint8_t* pixels = screen();
    uint32_t colours[256];
    for (size_t i = 0; const Rgb8 c : rgb8(palette()))
        colours[i++] = rgba(c.r, c.g, c.b);
    for (int i = 0; i < width * height; ++i)
        p.picture[i] = colours[pixels[i]];
    // The arrow goes on a layer of its own, never into the picture.
    std::memset(p.pointer, 0, sizeof p.pointer);
    const Mouse m = mouse();
    if (m.shown)
        draw_arrow(pointer_column(), m.y,
            [](int x, int y, bool white) { p.pointer[y * width + x] = white ? 0xFFFFFFFFu : rgba(0, 0, 0); });
    page_show(p.picture, p.pointer);
    remember(p.shown);
}

// During a sweep or a script: the picture is shown and the browser gets its
// turn once a frame.
void frame_if_due()
{
    if (emscripten_get_now() - p.last_frame < frame_ms)
        return;
    present();
    page_frame();
    p.last_frame = emscripten_get_now();
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void download(const std::string& name, const char* type, const std::string& bytes)
{
    page_download(name.c_str(), type, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

// A script's snap, on the page: a download of the picture under the last part
// of its name. The page has no files of the user's to write, so a name such
// as /dev/stdout or a folder's is only a name there.
std::string download_snap(const std::string& file, const uint8_t* pixels, const Palette& palette)
{
    const std::string name = file.substr(file.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..")
        return "it names no file to download";
    const std::string bytes = png_bytes(pixels, palette);
    if (bytes.empty())
        return std::strerror(ENOMEM);
    download(name, "image/png", bytes);
    return "";
}

void save_picture()
{
    --p.saves_wanted;
    const std::string file = saved_name(++p.saved);
    const std::string bytes = png_bytes(screen(), palette());
    if (bytes.empty()) {
        page_note("cannot save the picture: out of memory");
        return;
    }
    download(file, "image/png", bytes);
    record_snap(file);
    page_note(("saved " + file).c_str());
}

int finish(int status)
{
    if (p.ended)
        return p.end_status;
    p.ended = true;
    if (p.script) {
        status = p.script->close(status);
    } else {
        record_close();
    }
    present();
    p.end_status = status;
    return status;
}

void mode(int mode)
{
    if (mode == 0x13 && !p.script && !p.recording) {
        p.recording = true;
        if (std::string why; !record_open(record_file, why))
            page_note(why.c_str());
    }
    if (mode == 3)
        page_ended(finish(exit_ok), true);
}

double now() { return emscripten_get_now() / 1000; }

// While the program is held to the pace, the page goes on showing frames and
// saving pictures; the user's input for the program waits for its next poll,
// as in the window.
void meanwhile()
{
    if (p.saves_wanted > 0)
        save_picture();
    present();
}

void wait(int ms)
{
    page_wait(ms);
    p.last_frame = emscripten_get_now();
}

Hold held {now, meanwhile, wait};

// The machine ticks every 64 stores, some thousand times a picture: the
// clock, a call out to the browser, is read at every eighth (a sweep at full
// speed takes well under a millisecond for those), which is soon enough for
// frames 16 ms apart. A held pace reads it at every tick anyway.
void tick()
{
    hold(held, frame_ms);
    if (++p.ticks % ticks_a_look == 0)
        frame_if_due();
}

// Nothing from the user: show what changed, then wait for input or for the
// next frame.
void idle()
{
    present();
    page_wait(idle_wait_ms);
    p.last_frame = emscripten_get_now();
}

void record_stopped(const std::string& error) { page_note((error + "; the session goes on unrecorded").c_str()); }

// While a script plays: the picture stays for up to ms, the page answering.
void linger(double ms)
{
    present();
    page_wait(static_cast<int>(std::ceil(ms)));
    p.last_frame = emscripten_get_now();
}

// The page downloads nothing that a link or a script asks for by itself; the
// record keeps the line.
void played_snap(const Line& line) { record_snap(line.file); }

void played()
{
    present();
    page_played();
}

const Interactive user {
    [] { return p.saves_wanted > 0; }, idle, save_picture, frame_if_due, record_stopped, linger, played_snap, played};

void poll()
{
    if (p.script) {
        p.script->poll();
        frame_if_due();
        return;
    }
    interactive_poll(user);
}

int close(int status)
{
    status = finish(status);
    page_ended(status, false);
    return status;
}

const Frontend web {mode, tick, poll, close};

} // namespace

const Frontend& web_start(const Settings& settings)
{
    umask(022); // emscripten's starts at 0777: the record would be unreadable
    if (!settings.script.empty())
        p.script = &headless_start(settings, download_snap);
    else if (!settings.play.empty())
        if (const std::string error = play_first(settings.play); !error.empty()) {
            if (!page_plays_link())
                refuse(exit_bad_input, error);
            page_refused_link(error.c_str());
        }
    return web;
}

} // namespace pc

// What the page calls.
extern "C" {

// The user did something: kind as pc::Event::Kind, the screen pixel for a
// motion, the button bit for a press or release.
EMSCRIPTEN_KEEPALIVE void web_post(int kind, int col, int row, int button)
{
    pc::Event e {static_cast<pc::Event::Kind>(kind)};
    e.col = col;
    e.row = row;
    e.button = static_cast<unsigned>(button);
    pc::post(e);
}

// "Save picture": the screen as it stands at the program's next poll.
EMSCRIPTEN_KEEPALIVE void web_save()
{
    if (!pc::p.ended && !pc::p.script)
        ++pc::p.saves_wanted;
}

// The paces the page offers, one a line: the name, a tab, and the machine it
// stands for.
EMSCRIPTEN_KEEPALIVE const char* web_paces()
{
    static std::string lines;
    lines.clear();
    for (const pc::Pace& pace : pc::pace_list())
        lines += (lines.empty() ? "" : "\n") + std::string(pace.name) + '\t' + pace.machine;
    return lines.c_str();
}

// A pace chosen on the page, from the machine's next step on; false when
// there is no pace of that name.
EMSCRIPTEN_KEEPALIVE bool web_pace(const char* name)
{
    const pc::Pace* pace = pc::find_pace(name);
    if (pace)
        pc::set_pace(pace);
    return pace != nullptr;
}

// "Copy link": the session so far, handed to the page.
EMSCRIPTEN_KEEPALIVE void web_session()
{
    if (!pc::p.recording)
        return;
    const std::string text = pc::slurp(pc::record_file) + (pc::p.ended ? "" : pc::record_pending());
    page_session(text.data(), static_cast<int>(text.size()));
}

// "Download session": the session so far, as the record file would hold it now.
EMSCRIPTEN_KEEPALIVE void web_record()
{
    if (!pc::p.recording)
        return;
    pc::download(pc::program_name() + "-session.txt", "text/plain",
        pc::slurp(pc::record_file) + (pc::p.ended ? "" : pc::record_pending()));
}

} // extern "C"
