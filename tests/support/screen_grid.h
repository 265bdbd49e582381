#pragma once
// Golden screens: a test writes the console it expects as the screen itself
// and compares it with the console model cell by cell (byte and attribute).
//
//     EXPECT_TRUE(screen_matches(vm.console(), {
//         .grid = R"(
//     {1:TL}  {2:TH}|
//     )",
//         .legend = {{1, 0x0B}, {2, 0x0C}},
//         .region = {.left = 15, .top = 3, .right = 20, .bottom = 3},
//     }));
//
// The grid text:
// - One line per row of the region, each exactly as many cells wide as the
//   region, then '|' to show where the row ends. A leading empty line and a
//   trailing line of blanks are dropped, so a raw string may open and close
//   on lines of its own. Nothing is stripped otherwise: rows start at the
//   first column of the source line.
// - Each cell is its code page 437 glyph as Unicode: ║ ═ ╔ ▲ ▼ ° █ ▀ ▄ ─ ...
// - Cells in the base attribute (default 0x07, light gray on black) stand as
//   they are; a run in another attribute is written {id:text}, with id a
//   number that the legend maps to the attribute byte.
// - \{ \} \\ stand for those characters; \xHH for any byte (the blank-looking
//   0x00 and 0xFF are always written so).
//
// On a mismatch the message names the first differing cell by row and
// column, shows expected and actual side by side with the differing rows
// marked '>', and ends with the actual grid and legend ready to paste.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/console.h"
#include "support/highlight.h"

namespace qv::test {

using Legend = std::map<int, uint8_t>;  // id -> attribute byte

// 1-based, inclusive.
struct Region {
    int left = 1;
    int top = 1;
    int right = Console::width;
    int bottom = Console::height;
};

// Whole rows `top` to `bottom`.
constexpr Region rows(int top, int bottom)
{
    return Region{1, top, Console::width, bottom};
}

inline constexpr uint8_t default_base = 0x07;

struct Screen {
    std::string_view grid;
    Legend legend = {};
    Region region = {};
    uint8_t base = default_base;
};

testing::AssertionResult screen_matches(const Console& console, const Screen& expected);

// For the check before an action: true only when the grid is well formed
// and the screen does not show it yet (a malformed grid never passes).
testing::AssertionResult screen_differs(const Console& console, const Screen& expected);

// Two consoles cell for cell, reported like screen_matches with `expected`
// as the grid: for "this left the screen as it was".
testing::AssertionResult screens_equal(const Console& expected, const Console& actual);

// The grid text of a region of `console`. Attributes missing from `legend`
// are added to it under new ids.
std::string render_grid(const Console& console, Legend& legend, Region region = {},
                        uint8_t base = default_base);

// The legend as C++ source: {{1, 0x0E}, {2, 0x7F}}
std::string legend_source(const Legend& legend);

// For gtest's messages.
void PrintTo(const CellRun& run, std::ostream* os);

}  // namespace qv::test
