/*
 * Shows the configuration byte on the main screen: four indicators, the port number and the labels
 * of the two cells whose wording depends on it. Those labels go into op_text as well as onto the
 * screen, so draw_cursor later repeats the current text.
 */
#include <cstring>

#include "link/port.h"
#include "machine/colours.h"
#include "machine/dos.h"
#include "screen/displays.h"
#include "screen/layout.h"

namespace qv {
namespace {

struct Indicator {
    int row;
    int mask;
    const char* on;
    const char* off;
};

// In drawing order.
constexpr Indicator indicators[] = {
    {23, 0x80, "* DONE", "o DONE"},
    {22, 0x08, "* TLF", "o TLF"},
    {21, 0x10, "* THF", "o THF"},
    {13, 0x04, "* T/RB", "o T/RB"},
};

void set_label(int place, const char* text)
{
    // strncpy writes no terminator when the text fills the count, so the last byte is set
    // separately.
    std::strncpy(op_text[place], text, sizeof op_text[0] - 1);
    op_text[place][sizeof op_text[0] - 1] = '\0';
    gotoxy(op_place[place][0], op_place[place][1]);
    cputs(op_text[place]);
}

}  // namespace

void configuration(int config)
{
    textcolor(colour::light_green);
    for (const Indicator& f : indicators) {
        gotoxy(7, f.row);
        cputs((config & f.mask) ? f.on : f.off);
    }
    gotoxy(56, 13);
    cprintf("Using LPT Port %d", link().p_addr);
    textcolor(colour::yellow);
    set_label(cell_oneshot, (config & 0x01) ? "* ONESHOT" : "o ONESHOT");
    set_label(cell_pol, (config & 0x02) ? "* POL    " : "o POL    ");
}

}  // namespace qv
