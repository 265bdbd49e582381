#include "machine/terminal/screen_fit.h"

namespace qv {
namespace {

// A cell that shows nothing on a black background: code page 437 has
// three blank glyphs.
bool blank_cell(Cell cell)
{
    bool blank_glyph = cell.ch == 0x00 || cell.ch == ' ' || cell.ch == 0xFF;
    return blank_glyph && (cell.attr & 0x70) == 0;
}

}  // namespace

bool blank_row(const Console& console, int row)
{
    if (console.cursor_visible() && console.y() - 1 == row)
        return false;
    for (int x = 1; x <= Console::width; ++x)
        if (!blank_cell(console.at(x, row + 1)))
            return false;
    return true;
}

ScreenFit fit_screen(const Console& console, int columns, int lines)
{
    using Verdict = ScreenFit::Verdict;
    if (columns < fewest_columns || lines < fewest_rows)
        return {Verdict::too_small};
    if (lines >= Console::height)
        return {Verdict::fits};
    // The lowest blank row: the rows above it stay where they are.
    for (int row = Console::height - 1; row >= 0; --row)
        if (blank_row(console, row))
            return {Verdict::fits, row};
    return {Verdict::no_blank_row};
}

}  // namespace qv
