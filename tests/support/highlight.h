#pragma once
// The highlight bar as the console shows it: runs of cells in white on
// light gray.

#include <string>
#include <vector>

#include "machine/console.h"

namespace qv::test {

inline constexpr uint8_t highlight_attribute = 0x7F;

struct Run {
    int x, y, length;
    friend bool operator==(const Run&, const Run&) = default;
};

std::vector<Run> highlighted_runs(const Console& console);

// Empty when the screen shows exactly one highlighted operation cell (or
// none, while the current cell's label is still empty); else what is wrong.
std::string check_single_highlight(const Console& console);

}  // namespace qv::test
