#pragma once
// DOS text attributes as terminal colour pairs. DOS numbers its colours
// blue-green-red (1 blue, 4 red, 6 brown, 14 yellow); terminals number
// them red-green-blue (1 red, 4 blue, 3 yellow). One pair per DOS
// foreground and background is made at start-up; a terminal with only
// eight colours shows the bright foregrounds in bold, and a bright colour
// on its own dark half in black or light gray instead.
//
// Pair 0 is the terminal's own and cannot be set, so the pairs number the
// combinations from 1 and the one left over, black on black, is drawn as a
// blank in light gray on black: 64 pairs are enough for eight colours
// (as on the Linux console) and 128 for sixteen.
//
// The sixteen palette colours follow the terminal's theme, which may draw
// white and light gray all but alike. A terminal with 256 colours is
// given the fixed colour-cube and gray-ramp colours nearest the VGA
// palette instead, and one that takes 24-bit colour the VGA values
// themselves, so the screen looks as the PC drew it.

#include <cstdint>

namespace qv {

// none: bold and reverse; eight, sixteen: the palette; cube: the fixed
// colours 16-255 of a 256-colour terminal; direct: 24-bit, past curses.
enum class ColourDepth { none, eight, sixteen, cube, direct };

// COLORTERM truecolor or 24bit: the terminal says it takes 24-bit colour.
bool announces_direct_colour(const char* colorterm);

// What the terminal's description and the environment say about colour.
struct TerminalColours {
    bool has_colours = false;  // terminfo: any colours at all
    int colours = 0;           // terminfo: colors
    int pairs = 0;             // terminfo: pairs
    bool rgb = false;          // terminfo: RGB or Tc, its colour numbers are 24-bit values
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    bool utf8 = false;
};

// How the screen is drawn there. NO_COLOR (non-empty) asks for none;
// 24-bit colour needs COLORTERM to ask for it and terminfo to agree (256
// colours or RGB), except in GNU screen, which passes none on, and a
// UTF-8 locale for the glyphs sent past curses.
ColourDepth colour_depth(const TerminalColours& t);

// The VGA palette's colour for a DOS colour 0-15.
struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb vga_rgb(int dos_colour);

// The fixed colour of a 256-colour terminal (16-231 the 6 x 6 x 6 cube,
// 232-255 the gray ramp, as xterm defines them) nearest `c`.
short nearest_fixed_colour(Rgb c);

// The terminal's colour number for a DOS colour 0-15 (bright ones folded
// onto their dark half where the terminal has eight colours).
short terminal_colour(int dos_colour, ColourDepth depth);

// How one cell is drawn: its colour pair (0, the terminal's default, for a
// terminal without colours) and attributes.
struct CellStyle {
    short pair = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;  // draw a blank: the text would not show
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle cell_style(uint8_t attribute, ColourDepth depth);

// The pairs to make at start-up: 1..pair_count(depth), each with its colours.
int pair_count(ColourDepth depth);
struct PairColours {
    short fg;
    short bg;
    friend bool operator==(const PairColours&, const PairColours&) = default;
};
PairColours pair_colours(short pair, ColourDepth depth);

}  // namespace qv
