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

#include <cstdint>

namespace qv {

enum class ColourDepth { none, eight, sixteen, direct };

// A terminal that says it takes 24-bit colour (COLORTERM truecolor or
// 24bit) is given the PC's own colours, whatever its palette.
bool announces_direct_colour(const char* colorterm);

// The VGA palette's colour for a DOS colour 0-15.
struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb vga_rgb(int dos_colour);

// What a terminal with `colours` colours and `pairs` colour pairs can show
// through its palette.
ColourDepth colour_depth(bool has_colours, int colours, int pairs);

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
