#include "machine/colours.h"
#include "machine/dos.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "screen/readings.h"

namespace qv {

void thermostat(int t_reg, int value)
{
    int x = 8;
    int y = 5;
    int place = cell_tl_celsius;
    if (t_reg == 0) {
        textcolor(colour::light_red);
        x = 62;
        place = cell_th_celsius;
    } else {
        textcolor(colour::light_cyan);
    }
    // The readings are the labels of the four cells, so the highlight
    // later draws the very text that is on the screen.
    for (int k = 0; k < 4; ++k) {
        char* label = op_text[place + k];
        format_reading(static_cast<Reading>(k), value, label, sizeof op_text[0]);
        gotoxy(x, y + k);
        cputs(label);
    }
    textcolor(colour::yellow);
}

}  // namespace qv
