#pragma once
// The PC services the program is written against, by their DOS and BIOS
// names: console output, keyboard, speaker, pause, port I/O, the BIOS tick
// counter and the BIOS data area. All act on the current machine.

#include <cstdint>

namespace qv {

// ---- console (conio) ----
struct text_info {
    uint8_t winleft, wintop, winright, winbottom;
    uint8_t attribute, normattr;
    uint8_t currmode;
    uint8_t screenheight, screenwidth;
    uint8_t curx, cury;
};

void gotoxy(int x, int y);
void textcolor(int colour);
void textbackground(int colour);
void textattr(int attribute);
void clrscr();
void cputs(const char* text);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gettextinfo(text_info* info);

// ---- video BIOS (interrupt 0x10): cursor shape and position ----
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
int int86(int interrupt, REGS* in, REGS* out);

// ---- keyboard ----
int getch();     // one key byte; an extended key is 0 then its scan code
int kbhit();     // non-zero when a key is waiting; consumes nothing
int toupper(int c);  // 'a'..'z' only, whatever the locale

// ---- speaker and pause ----
void sound(unsigned hz);
void nosound();
void delay(unsigned ms);

// ---- ports and BIOS data ----
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
uint16_t peek(uint16_t segment, uint16_t offset);  // a word of the BIOS data area

// Microseconds on a count that only goes up: how long the program was away
// between two looks at a port line, which the tick count is far too coarse
// to tell.
uint64_t elapsed_us();

// Sleeps until `t_us` on the elapsed_us() clock, or until the tick count
// next changes, whichever comes first; a signal, and a program that is
// ending, cut it short. For the stretch of a wait on a port line where the
// line is not expected to move. Returns the time it meant to wake.
uint64_t nap_until(uint64_t t_us);

// The BIOS tick count at 0040:006C, read as *sysclk.
struct BiosTickCount {
    uint32_t operator*() const;
};
inline constexpr BiosTickCount sysclk{};

}  // namespace qv
