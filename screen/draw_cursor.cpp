/*
 * Redraws one cell's label, highlighted or in its normal colour, from op_place and op_text, and
 * leaves yellow on black for whatever is written next.
 */
#include "machine/colours.h"
#include "machine/dos.h"
#include "screen/layout.h"

namespace qv {
namespace {

// TL things are light cyan, TH things light red, the rest yellow.
int normal_colour(int place)
{
    if (place >= 1 && place <= 13)
        return colour::light_cyan;
    if ((place >= 28 && place <= 31) || place == 19 || place == 22)
        return colour::light_red;
    return colour::yellow;
}

}  // namespace

void draw_cursor(int place, int state)
{
    // A place outside 0 to 35 would index past both tables, so it draws nothing.
    if (place < 0 || place >= op_count)
        return;
    if (state == 1) {
        textbackground(colour::light_gray);
        textcolor(colour::white);
    } else {
        textbackground(colour::black);
        textcolor(normal_colour(place));
    }
    gotoxy(op_place[place][0], op_place[place][1]);
    cputs(op_text[place]);
    textbackground(colour::black);
    textcolor(colour::yellow);
}

}  // namespace qv
