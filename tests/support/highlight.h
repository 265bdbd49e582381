#pragma once
// Runs of cells in one attribute, and the highlight bar (white on light
// gray) among them. Free of GoogleTest, so the fuzzer can use it too.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/console.h"

namespace qv::test {

inline constexpr uint8_t highlight_attribute = 0x7F;

// A run of consecutive cells on one row that carry one attribute.
struct CellRun {
    int x;  // first column
    int y;
    int length;
    friend bool operator==(const CellRun&, const CellRun&) = default;
};

// Every maximal run of cells in attribute `attr`, top to bottom, left to right.
std::vector<CellRun> attribute_runs(const Console& console, uint8_t attr);

// Empty when the screen shows exactly one highlighted operation cell (or
// none, while the current cell's label is still empty); else what is wrong.
std::string check_single_highlight(const Console& console);

}  // namespace qv::test
