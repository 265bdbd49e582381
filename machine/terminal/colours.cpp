#include "machine/terminal/colours.h"

#include <string_view>

namespace qv {
namespace {

// DOS colour order (black, blue, green, cyan, red, magenta, brown, light
// gray) in the terminal's order (black, red, green, yellow, blue, magenta,
// cyan, white).
constexpr short ansi_of_dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregrounds(ColourDepth depth)
{
    return depth == ColourDepth::eight ? 8 : 16;
}

}  // namespace

bool announces_direct_colour(const char* colorterm)
{
    std::string_view c = colorterm ? colorterm : "";
    return c == "truecolor" || c == "24bit";
}

Rgb vga_rgb(int dos_colour)
{
    static constexpr Rgb palette[16] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    return palette[dos_colour & 15];
}

ColourDepth colour_depth(bool has_colours, int colours, int pairs)
{
    if (!has_colours)
        return ColourDepth::none;
    if (colours >= 16 && pairs >= 16 * 8)
        return ColourDepth::sixteen;
    if (colours >= 8 && pairs >= 8 * 8)
        return ColourDepth::eight;
    return ColourDepth::none;
}

short terminal_colour(int dos_colour, ColourDepth depth)
{
    short c = ansi_of_dos[dos_colour & 7];
    if ((depth == ColourDepth::sixteen || depth == ColourDepth::direct) && (dos_colour & 8))
        c = static_cast<short>(c + 8);
    return c;
}

CellStyle cell_style(uint8_t attribute, ColourDepth depth)
{
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    CellStyle s;
    s.blink = (attribute & 0x80) != 0;
    constexpr short light_gray_on_black = 7;
    switch (depth) {
    case ColourDepth::sixteen:
    case ColourDepth::direct:
        s.pair = static_cast<short>(fg + 16 * bg);
        break;
    case ColourDepth::eight:
        s.bold = (fg & 8) != 0;
        if ((fg & 7) == bg && fg != bg) {
            // A bright colour on its own dark half (white on light gray, the
            // highlight) would be text in its background colour, unreadable
            // where bold is not drawn bright: black on the light backgrounds,
            // light gray on the dark ones.
            bool light = bg == 2 || bg == 3 || bg == 6 || bg == 7;
            fg = light ? 0 : 7;
            s.bold = false;
        }
        s.pair = static_cast<short>((fg & 7) + 8 * bg);
        break;
    case ColourDepth::none:
        // Light text on black is normal; anything on a coloured background
        // is shown reversed so highlights stay visible.
        s.bold = (fg & 8) != 0;
        s.reverse = bg != 0;
        break;
    }
    if (fg == 0 && bg == 0) {
        s.hidden = true;
        if (depth != ColourDepth::none)
            s.pair = light_gray_on_black;
    }
    return s;
}

int pair_count(ColourDepth depth)
{
    return depth == ColourDepth::none ? 0 : foregrounds(depth) * 8 - 1;
}

PairColours pair_colours(short pair, ColourDepth depth)
{
    int n = foregrounds(depth);
    return PairColours{terminal_colour(pair % n, depth), terminal_colour(pair / n, depth)};
}

}  // namespace qv
