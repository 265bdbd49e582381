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

// GNU screen's own descriptions (screen, screen-256color,
// screen.xterm-256color): it takes the 256 colours but turns 24-bit ones
// into attributes.
bool gnu_screen(std::string_view term)
{
    if (!term.starts_with("screen"))
        return false;
    term.remove_prefix(6);
    return term.empty() || term[0] == '-' || term[0] == '.';
}

int squared_distance(Rgb a, Rgb b)
{
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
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

ColourDepth colour_depth(const TerminalColours& t)
{
    if (t.no_color && *t.no_color)
        return ColourDepth::none;
    if (!t.has_colours)
        return ColourDepth::none;
    std::string_view term = t.term ? t.term : "";
    bool takes_24_bit = t.rgb || (t.colours >= 256 && !gnu_screen(term));
    if (takes_24_bit && t.utf8 && announces_direct_colour(t.colorterm))
        return ColourDepth::direct;
    // Where the colour numbers are 24-bit values, only the first eight
    // still name the palette's colours.
    int palette = t.rgb ? 8 : t.colours;
    if (palette >= 256 && t.pairs >= 16 * 8)
        return ColourDepth::cube;
    if (palette >= 16 && t.pairs >= 16 * 8)
        return ColourDepth::sixteen;
    if (palette >= 8 && t.pairs >= 8 * 8)
        return ColourDepth::eight;
    return ColourDepth::none;
}

short nearest_fixed_colour(Rgb c)
{
    static constexpr int cube_level[6] = {0, 95, 135, 175, 215, 255};
    short best = 16;
    int best_distance = squared_distance(c, Rgb{0, 0, 0});
    auto consider = [&](int index, Rgb candidate) {
        int d = squared_distance(c, candidate);
        if (d < best_distance) {
            best = static_cast<short>(index);
            best_distance = d;
        }
    };
    for (int i = 0; i < 216; ++i) {
        consider(16 + i, Rgb{static_cast<uint8_t>(cube_level[i / 36]), static_cast<uint8_t>(cube_level[i / 6 % 6]),
                             static_cast<uint8_t>(cube_level[i % 6])});
    }
    for (int i = 0; i < 24; ++i) {
        auto v = static_cast<uint8_t>(8 + 10 * i);
        consider(232 + i, Rgb{v, v, v});
    }
    return best;
}

short terminal_colour(int dos_colour, ColourDepth depth)
{
    if (depth == ColourDepth::cube)
        return nearest_fixed_colour(vga_rgb(dos_colour));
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
        if (fg == 15 && bg == 7) {
            // The highlight: the theme's white and light gray are often all
            // but alike (1.26:1 in xterm's palette and in Tango), so it is
            // drawn black on light gray, as with eight colours.
            fg = 0;
        }
        s.pair = static_cast<short>(fg + 16 * bg);
        break;
    case ColourDepth::cube:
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
