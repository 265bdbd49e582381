#include "control/startup.h"

#include "control/prompt.h"
#include "link/port.h"
#include "machine/colours.h"
#include "machine/dos.h"
#include "machine/stop.h"

namespace qv {
namespace {

text_info scrnsave{};   // console state at start-up
uint16_t cursorsave = 0;  // cursor shape at start-up
REGS regs{};            // video BIOS register block

// The BIOS table entry of the port named by the digit '1'..'3'.
uint16_t lpt_entry(signed char digit)
{
    return lpt_base(digit - '0');
}

bool is_port_digit(signed char c)
{
    return c >= '1' && c <= '3';
}

}  // namespace

void save_screen()
{
    gettextinfo(&scrnsave);
    regs.h.ah = 3;
    regs.h.bh = 0;
    int86(0x10, &regs, &regs);
    cursorsave = regs.x.cx;
    regs.h.ah = 1;
    regs.x.cx = static_cast<uint16_t>(cursorsave | 0x2000);
    int86(0x10, &regs, &regs);
}

void terminate()
{
    regs.h.ah = 1;
    regs.x.cx = cursorsave;
    int86(0x10, &regs, &regs);
    textattr(scrnsave.attribute);
    clrscr();
}

namespace {

// The error screen for a missing port `k` (unless k is -1), then the dialog,
// until the user names an existing port or quits (-1).
signed char choose_port(signed char k)
{
    for (;;) {
        textcolor(colour::white);
        textbackground(colour::black);
        if (k != -1) {
            clrscr();
            gotoxy(24, 12);
            cprintf("\nParallel port LPT%c does not exist!", k);
            gotoxy(27, 14);
            cprintf("\nPress a key to continue . . .");
            wait_any_key();
        }
        clrscr();
        gotoxy(27, 11);
        cprintf("QV7734 Development Program");
        gotoxy(22, 13);
        cprintf("Select the parallel port to be used");
        gotoxy(10, 15);
        cprintf("Enter '1', '2', or '3' for port 1, 2, or 3, or 'q' to quit");

        do {
            k = static_cast<signed char>(prompt_key());
        } while (!is_port_digit(k) && k != 'q' && k != 'Q' && !stopping());

        if (k == 'q' || k == 'Q' || stopping())
            return -1;
        if (lpt_entry(k) != 0)
            return k;
    }
}

}  // namespace

signed char comm_port(signed char port_num)
{
    signed char k = -1;
    unselect_port();

    if (is_port_digit(port_num))
        k = port_num;
    if (k == -1 || lpt_entry(k) == 0) {
        k = choose_port(k);
        if (k == -1)
            return -1;
    }

    select_port(k - '0');
    return 0;
}

}  // namespace qv
