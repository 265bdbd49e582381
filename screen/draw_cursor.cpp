#include "machine/dos.h"
#include "screen/layout.h"

namespace qv {
namespace {

constexpr int black = 0;
constexpr int light_gray = 7;
constexpr int light_cyan = 11;
constexpr int light_red = 12;
constexpr int yellow = 14;
constexpr int white = 15;

// TL things are light cyan, TH things light red, the rest yellow.
int normal_colour(int place)
{
    if (place >= 1 && place <= 13)
        return light_cyan;
    if ((place >= 28 && place <= 31) || place == 19 || place == 22)
        return light_red;
    return yellow;
}

}  // namespace

void draw_cursor(int place, int state)
{
    if (place < 0 || place >= op_count)
        return;
    if (state == 1) {
        textbackground(light_gray);
        textcolor(white);
    } else {
        textbackground(black);
        textcolor(normal_colour(place));
    }
    gotoxy(op_place[place][0], op_place[place][1]);
    cputs(op_text[place]);
    textbackground(black);
    textcolor(yellow);
}

}  // namespace qv
