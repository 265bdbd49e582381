/*
 * Draws the thermometer's bulb and tube for a temperature byte, then its four readings below.
 */
#include "machine/colours.h"
#include "machine/dos.h"
#include "screen/displays.h"
#include "screen/readings.h"

namespace qv {
namespace {

constexpr int tube_x = 39;
constexpr int tube_bottom = 14;
constexpr int readings_x = 36;
constexpr int reading_rows[] = {17, 19, 21, 23};

}  // namespace

void thermometer(int temp)
{
    textcolor(colour::red);
    gotoxy(38, 15);
    cputs("\xDB\xDB\xDB\xDB");
    gotoxy(39, 16);
    cputs("\xDF\xDF");

    int temp_c = signed_celsius(temp);
    // One unit is 20 degrees. 40 C gives 160 / 20 = 8, which marks the fifth segment; 25 C gives
    // 145 / 20 = 7, so four segments fill and none is marked.
    int height = (temp_c + 120) / 20;
    // Ten two-column segments from the bottom up; only an even height
    // meets a segment and gets the level mark.
    for (int i = 0; i < 20; i += 2) {
        gotoxy(tube_x, tube_bottom - i / 2);
        if (i == height) {
            cputs("\xDC\xDC");
        } else if (i < height) {
            // A filled segment swaps the colours, and they are put back at once for the next one.
            textcolor(colour::black);
            textbackground(colour::red);
            cputs("\xC4\xC4");
            textcolor(colour::red);
            textbackground(colour::black);
        } else {
            cputs("\xC4\xC4");
        }
    }

    textcolor(colour::white);
    char temp_data[reading_width + 1];
    for (int k = 0; k < 4; ++k) {
        format_reading(static_cast<Reading>(k), temp, temp_data, sizeof temp_data);
        gotoxy(readings_x, reading_rows[k]);
        cputs(temp_data);
    }
}

}  // namespace qv
