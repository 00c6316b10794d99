#include "pc/machine/machine.h"

#include <algorithm>
#include <cstring>

#include "pc/machine/pace.h"
#include "pc/machine/pc.h"
#include "pc/run/frontend.h"

namespace pc {
namespace {

constexpr uint32_t vga_window = 0xA0000; // linear address of the graphics window
constexpr uint32_t vga_window_size = 0x10000;

struct Dac {
    Palette entries {};
    uint8_t address = 0; // the one index register shared by reads and writes
    int component = 0; // 0 red, 1 green, 2 blue
    bool reading = false; // last index written was the read index
    uint8_t written[3] {}; // components gathered before the entry is set
    Rgb6 read_latch {}; // the entry fetched for reading
};

struct Machine {
    uint8_t vram[vga_window_size] {};
    Dac dac;
    bool key = false;
    Mouse mouse {320, 100, 0, 0, 639, 0, 199, false}; // centre of the mode-13h screen
    int cursor_flag = -1; // the driver shows its pointer while this is 0
    unsigned stores = 0;
    std::uint64_t work = 0; // calls other than polls
    double busy = 0;
};

Machine m;
const Pace* chosen_pace = nullptr;

Palette make_vga_default()
{
    Palette p {};
    static const uint8_t text[16][3] = {
        {0, 0, 0},
        {0, 0, 42},
        {0, 42, 0},
        {0, 42, 42},
        {42, 0, 0},
        {42, 0, 42},
        {42, 21, 0},
        {42, 42, 42},
        {21, 21, 21},
        {21, 21, 63},
        {21, 63, 21},
        {21, 63, 63},
        {63, 21, 21},
        {63, 21, 63},
        {63, 63, 21},
        {63, 63, 63},
    };
    for (int i = 0; i < 16; ++i)
        p[i] = {text[i][0], text[i][1], text[i][2]};
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        p[16 + i] = {grey[i], grey[i], grey[i]};
    // Nine blocks of 24 hues going round the colour wheel from blue: three
    // intensities, each at high, medium and low saturation. Each block ramps
    // its components between five levels.
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    };
    static const int ramp[24] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int block = 0; block < 9; ++block)
        for (int h = 0; h < 24; ++h) {
            const uint8_t* l = levels[block];
            p[32 + block * 24 + h] = {l[ramp[h]], l[ramp[(h + 16) % 24]], l[ramp[(h + 8) % 24]]};
        }
    return p; // 248 to 255 stay black
}

// INT 10h, AH = 00h: set video mode AL. Mode 13h clears the whole graphics
// window to 0 and loads the default 256-colour palette.
void set_video_mode(uint8_t mode)
{
    if (mode == 0x13) {
        std::memset(m.vram, 0, sizeof m.vram);
        m.dac.entries = vga_default();
    }
    frontend_mode(mode);
}

// Port 3C8h, write: the DAC's write index. The next three data writes fill
// this entry.
void dac_write_index(uint8_t index)
{
    m.dac.address = index;
    m.dac.component = 0;
    m.dac.reading = false;
}

// Port 3C7h, write: the DAC's read index. The DAC fetches that entry at once
// for the reads to come and moves its one address register on to the next
// entry, so data written now lands in entry index + 1.
void dac_read_index(uint8_t index)
{
    m.dac.read_latch = m.dac.entries[index];
    m.dac.address = static_cast<uint8_t>(index + 1);
    m.dac.component = 0;
    m.dac.reading = true;
}

// Port 3C9h, write: one 6-bit component; the third one sets the entry at the
// address register, which then moves on.
void dac_data_write(uint8_t value)
{
    m.dac.written[m.dac.component] = value & 63;
    if (++m.dac.component < 3)
        return;
    m.dac.entries[m.dac.address] = {m.dac.written[0], m.dac.written[1], m.dac.written[2]};
    ++m.dac.address;
    m.dac.component = 0;
}

// Port 3C9h, read: one component of the fetched entry; after the third the
// entry at the address register is fetched and the address moves on.
uint8_t dac_data_read()
{
    const Rgb6& e = m.dac.read_latch;
    const uint8_t value = m.dac.component == 0 ? e.r : m.dac.component == 1 ? e.g : e.b;
    if (++m.dac.component == 3) {
        m.dac.component = 0;
        m.dac.read_latch = m.dac.entries[m.dac.address++];
    }
    return value;
}

// INT 21h, AH = 0Bh: AL = FFh when a character is waiting, 00h otherwise; the
// character stays where it is.
uint8_t keyboard_status()
{
    frontend_poll();
    return m.key ? 0xFF : 0x00;
}

void clamp_mouse()
{
    m.mouse.x = std::clamp(m.mouse.x, m.mouse.xmin, m.mouse.xmax);
    m.mouse.y = std::clamp(m.mouse.y, m.mouse.ymin, m.mouse.ymax);
}

// INT 33h, AX = 01h: show pointer. The driver keeps a counter that starts at
// -1; show raises it, but never above 0, and the pointer is shown at 0.
void mouse_show()
{
    if (m.cursor_flag < 0)
        ++m.cursor_flag;
}

// INT 33h, AX = 02h: hide pointer. Every hide lowers the counter, so as many
// shows are needed to bring the pointer back.
void mouse_hide() { --m.cursor_flag; }

// INT 33h, AX = 03h: BX = buttons down now, CX = x, DX = y.
void mouse_status(Regs& r)
{
    frontend_poll();
    r.bx = static_cast<uint16_t>(m.mouse.buttons);
    r.cx = static_cast<uint16_t>(m.mouse.x);
    r.dx = static_cast<uint16_t>(m.mouse.y);
}

// INT 33h, AX = 04h: move the pointer to CX, DX, kept within the ranges.
void mouse_set_position(int16_t x, int16_t y)
{
    m.mouse.x = x;
    m.mouse.y = y;
    clamp_mouse();
}

// INT 33h, AX = 07h and 08h: horizontal and vertical range from CX to DX
// (the driver takes the smaller as the minimum); the position is pulled
// inside at once.
void mouse_set_range(int& lo, int& hi, int16_t a, int16_t b)
{
    lo = std::min(a, b);
    hi = std::max(a, b);
    clamp_mouse();
}

} // namespace

void int10(Regs& r)
{
    ++m.work;
    if ((r.ax >> 8) == 0x00)
        set_video_mode(static_cast<uint8_t>(r.ax));
}

void int21(Regs& r)
{
    if ((r.ax >> 8) == 0x0B)
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | keyboard_status());
    else
        ++m.work;
}

void int33(Regs& r)
{
    const auto cx = static_cast<int16_t>(r.cx), dx = static_cast<int16_t>(r.dx);
    if (r.ax != 0x03)
        ++m.work;
    switch (r.ax) {
    case 0x01: mouse_show(); break;
    case 0x02: mouse_hide(); break;
    case 0x03: mouse_status(r); break;
    case 0x04: mouse_set_position(cx, dx); break;
    case 0x07: mouse_set_range(m.mouse.xmin, m.mouse.xmax, cx, dx); break;
    case 0x08: mouse_set_range(m.mouse.ymin, m.mouse.ymax, cx, dx); break;
    default: break;
    }
}

void outp(uint16_t port, uint8_t value)
{
    ++m.work;
    switch (port) {
    case 0x3C7: dac_read_index(value); break;
    case 0x3C8: dac_write_index(value); break;
    case 0x3C9: dac_data_write(value); break;
    default: break;
    }
}

uint8_t inp(uint16_t port)
{
    ++m.work;
    switch (port) {
    case 0x3C7: return m.dac.reading ? 0x03 : 0x00; // DAC state
    case 0x3C8: return m.dac.address;
    case 0x3C9: return dac_data_read();
    default: return 0xFF; // nothing answers
    }
}

// Memory: only the graphics window at A0000h is modelled; stores elsewhere
// are lost and loads there read 0. The front-end gets a tick every 64 stores
// so that a long sweep still shows as it grows.
void storeb(uint16_t seg, uint16_t off, uint8_t value)
{
    ++m.work;
    const uint32_t linear = (uint32_t {seg} << 4) + off;
    if (linear - vga_window < vga_window_size)
        m.vram[linear - vga_window] = value;
    if ((++m.stores & 63) == 0)
        frontend_tick();
}

uint8_t loadb(uint16_t seg, uint16_t off)
{
    ++m.work;
    const uint32_t linear = (uint32_t {seg} << 4) + off;
    return linear - vga_window < vga_window_size ? m.vram[linear - vga_window] : 0;
}

// The front-end gets a tick as the clock moves on, so that it can hold the
// program back until its own time has caught up.
void spend(uint32_t iterations, uint8_t real_bytes)
{
    ++m.work;
    const double cost = chosen_pace ? seconds(*chosen_pace, iterations, real_bytes) : 0;
    if (cost <= 0)
        return;
    m.busy += cost;
    frontend_tick();
}

void reset() { m = Machine {}; }

void set_pace(const Pace* pace) { chosen_pace = pace; }
const Pace* pace() { return chosen_pace; }
double busy() { return m.busy; }

const uint8_t* screen() { return m.vram; }
const Palette& palette() { return m.dac.entries; }
unsigned stores() { return m.stores; }
std::uint64_t work() { return m.work; }

const Palette& vga_default()
{
    static const Palette p = make_vga_default();
    return p;
}

void press_key() { m.key = true; }

Mouse mouse()
{
    Mouse r = m.mouse;
    r.shown = m.cursor_flag == 0;
    return r;
}

void move_mouse(int x, int y)
{
    m.mouse.x = std::clamp(x, -32768, 32767);
    m.mouse.y = std::clamp(y, -32768, 32767);
    clamp_mouse();
}

void press_buttons(unsigned mask) { m.mouse.buttons |= mask & 7u; }
void release_buttons(unsigned mask) { m.mouse.buttons &= ~mask & 7u; }

int units_per_column() { return m.mouse.xmax < width ? 1 : 2; }
void move_mouse_to_pixel(int col, int row) { move_mouse(col * units_per_column(), row); }
int pointer_column() { return m.mouse.x / units_per_column(); }

} // namespace pc
