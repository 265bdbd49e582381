/*
 * Forwards DOS-style calls to the current machine: its console, terminal, tone, clock and ports.
 * Drawing changes only the console; the terminal is given it when getch, kbhit or delay calls
 * present, so a loop that does none of these shows nothing new. Once stopping() is true, getch
 * answers Esc, kbhit says no key and delay returns at once, which lets waiting code run on to its
 * exit.
 */
#include "machine/dos.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "machine/machine.h"
#include "machine/stop.h"

namespace qv {
namespace {

Console& con()
{
    return machine().console;
}

// Every wait is a point where the screen must be up to date; once the
// program is ending, what it draws on its way out is not shown.
void present()
{
    Machine& m = machine();
    if (m.terminal && !stopping())
        m.terminal->present(m.console);
}

// What the keyboard gives once the program is ending: the key that leaves
// the main screen and the entry field.
constexpr int stop_key = 0x1B;

}  // namespace

void gotoxy(int x, int y) { con().gotoxy(x, y); }
void textcolor(int colour) { con().textcolor(colour); }
void textbackground(int colour) { con().textbackground(colour); }
void textattr(int attribute) { con().textattr(attribute); }
void clrscr() { con().clrscr(); }
void cputs(const char* text) { con().put(text); }

int cprintf(const char* format, ...)
{
    // Output is cut at 255 bytes. vsnprintf returns the length the full text would have had, so a
    // result of 300 is brought down to 255 in the return below.
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return n;
    con().put(buffer);
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}

void gettextinfo(text_info* info)
{
    static const uint8_t normattr = Console::start_attribute;
    const Console& c = con();
    *info = text_info{1, 1, Console::width, Console::height,
                      c.attribute(), normattr, 3 /* 80-column colour */,
                      Console::height, Console::width,
                      static_cast<uint8_t>(c.x()), static_cast<uint8_t>(c.y())};
}

// Works on a copy of the registers and writes it back last, so in and out may be the same object.
// Other interrupts and functions hand the registers back unchanged.
int int86(int interrupt, REGS* in, REGS* out)
{
    REGS r = *in;
    Console& c = con();
    if (interrupt == 0x10) {
        switch (r.h.ah) {
        case 1:  // set cursor shape
            c.set_cursor_shape(r.x.cx);
            break;
        case 3:  // read cursor position and shape
            r.x.cx = c.cursor_shape();
            // The BIOS counts rows and columns from 0, the console from 1.
            r.h.dh = static_cast<uint8_t>(c.y() - 1);
            r.h.dl = static_cast<uint8_t>(c.x() - 1);
            break;
        default:
            break;
        }
    }
    *out = r;
    return r.x.ax;
}

int getch()
{
    present();
    if (stopping())
        return stop_key;
    int key = machine().terminal->read_key() & 0xFF;
    // The program may have begun to stop while read_key waited; its result is then replaced by
    // Esc.
    return stopping() ? stop_key : key;
}

int kbhit()
{
    present();
    if (stopping())
        return 0;
    return machine().terminal->key_waiting() ? 1 : 0;
}

int toupper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// A frequency of 18 or less silences the tone, as nosound does.
void sound(unsigned hz)
{
    Tone* t = machine().tone;
    if (!t)
        return;
    // No tone starts once the program is ending.
    if (hz > 18 && !stopping())
        t->start(hz);
    else
        t->stop();
}

void nosound()
{
    if (Tone* t = machine().tone)
        t->stop();
}

void delay(unsigned ms)
{
    present();
    if (stopping())
        return;
    if (Tone* t = machine().tone)
        t->sustain(ms);
    Clock& clock = *machine().clock;
    // Widened first: from 4,294,968 ms on, the product no longer fits 32 bits.
    clock.sleep_until(clock.now_us() + uint64_t{ms} * 1000);
}

uint8_t inportb(uint16_t port)
{
    return machine().ports.in(port);
}

void outportb(uint16_t port, uint8_t value)
{
    machine().ports.out(port, value);
}

uint16_t peek(uint16_t segment, uint16_t offset)
{
    // Segment times 16 plus offset: 0x40:0x08 and 0:0x408 both give 0x408, the base of LPT1.
    uint32_t linear = (uint32_t{segment} << 4) + offset;
    switch (linear) {
    case 0x408: return machine().ports.base(1);
    case 0x40A: return machine().ports.base(2);
    case 0x40C: return machine().ports.base(3);
    default: return 0;
    }
}

uint64_t elapsed_us()
{
    return machine().clock->now_us();
}

uint64_t nap_until(uint64_t t_us)
{
    Clock& clock = *machine().clock;
    if (stopping())
        return clock.now_us();
    // A clock that cannot tell its next tick gives UINT64_MAX, which leaves t_us as the limit. The
    // value returned is this target, so after a signal the real time can be earlier.
    const uint64_t until = std::min(t_us, clock.next_tick_us());
    clock.nap_until(until);
    return until;
}

uint32_t BiosTickCount::operator*() const
{
    return machine().clock->ticks();
}

}  // namespace qv
