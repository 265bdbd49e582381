#pragma once
// What a terminal that takes 24-bit colour is sent to show the console:
// each changed cell in the VGA palette's own colours (SGR 38;2 and 48;2),
// its glyph in UTF-8, and a cursor move only where the next cell is not
// where the last one left the cursor. Curses cannot send such colours
// through a terminal description that lacks them, so this frame goes to
// the terminal as it stands.

#include <functional>
#include <span>
#include <string>

#include "machine/console.h"

namespace qv {

// `move(row, column)`, 0-based, gives the terminal's cursor move. With
// `shown` empty every cell is sent, else only those that differ from it;
// never those of the row `left_out`.
std::string rgb_frame(std::span<const Cell> cells, std::span<const Cell> shown,
                      const std::function<std::string(int row, int column)>& move, int left_out = -1);

// The cells of a `columns` x `lines` window beyond the console, which takes
// its first `rows` rows and 80 columns, as black blanks; `move` as above,
// in the window's own rows.
std::string rgb_outside(int columns, int lines, int rows,
                        const std::function<std::string(int row, int column)>& move);

}  // namespace qv
