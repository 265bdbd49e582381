#pragma once
// How the 80 x 25 console goes onto a terminal of another size. With 25
// rows or more it is drawn as it is, from the top left. With 24 one row is
// left out, one that is blank at the moment (the row above the help line
// on the main screen, an empty row of a prompt), so that the terminals
// that open with 24 rows need no resize. Otherwise it does not fit, and
// the terminal shows a notice instead.

#include "machine/console.h"

namespace qv {

struct ScreenFit {
    enum class Verdict { fits, too_small, no_blank_row } verdict = Verdict::fits;
    int left_out = -1;  // the 0-based console row not drawn, -1 none

    bool shown() const { return verdict == Verdict::fits; }
    // The terminal's row for a console row (0-based); not for `left_out`.
    int terminal_row(int row) const { return left_out >= 0 && row > left_out ? row - 1 : row; }
    friend bool operator==(const ScreenFit&, const ScreenFit&) = default;
};

// The fewest rows and columns the console can be shown in.
inline constexpr int fewest_rows = Console::height - 1;
inline constexpr int fewest_columns = Console::width;

ScreenFit fit_screen(const Console& console, int columns, int lines);

// Nothing shows in the row: blanks on black, and not the visible cursor's.
bool blank_row(const Console& console, int row);

}  // namespace qv
