/*
 * Draws single cells of the main screen with draw_cursor and compares the console afterwards with
 * an expected picture, a list of attribute runs or an earlier copy. State 1 gives a label the
 * attribute 0x7F, and state 0 must bring back what was there. Tests on the DrawCursor fixture use
 * its machine, vm, whose labels are already drawn; the last test sets up a machine of its own,
 * where they are still empty.
 */
#include <gtest/gtest.h>

#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "support/main_screen.h"
#include "support/op_table.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::attribute_runs;
using test::CellRun;
using test::FreshOpTable;
using test::Legend;
using test::Region;
using test::screen_differs;
using test::screen_matches;
using test::screens_equal;

constexpr int selectable[] = {1, 2, 3, 4, 10, 13, 14, 15, 16, 17, 19, 22, 25, 26, 27, 28, 29, 30, 31, 34, 35};

struct DrawCursor : test::MainScreenTest {};

// The digit in a grid's {digit:text} picks the attribute that text must have, so {6:...} marks the
// bar.
const Legend colours = {{1, 0x0E}, {2, 0x0B}, {3, 0x0C}, {5, 0x0A}, {6, 0x7F}};

// The bar covers exactly the label, blanks included.
TEST_F(DrawCursor, HighlightCoversTheLabel)
{
    struct Case {
        int line;
        const char* kind;
        int cell;
        Region region;
        const char* grid;
    };
    // Each region is one row, as wide as its grid text without the markup. For the reading,
    // columns 54 to 73 are 20 cells: the frame, two blanks, three arrows and two blanks put the
    // bar at column 62, and its nine cells end at 70.
    const Case cases[] = {
        {__LINE__, "reading", 28, {.left = 54, .top = 5, .right = 73, .bottom = 5}, R"(
║  {3:▲▲▲}  {6:   28 °C }  ║|
)"},
        {__LINE__, "arrow", 10, {.left = 6, .top = 5, .right = 25, .bottom = 5}, R"(
║ {2:   20 °C }   {6:▲▲▲}  ║|
)"},
        {__LINE__, "blanks at both ends", 25, {.left = 54, .top = 21, .right = 70, .bottom = 21}, R"(
{6: START } {1:o ONESHOT}|
)"},
        {__LINE__, "blanks at the end", 35, {.left = 54, .top = 22, .right = 70, .bottom = 22}, R"(
{1: STOP  } {6:o POL    }|
)"},
        {__LINE__, "no blanks", 14, {.left = 1, .top = 13, .right = 30, .bottom = 13}, R"(
      {5:o T/RB}   {6:POWER UP MODE}  |
)"},
        {__LINE__, "top row", 27, {.left = 55, .top = 1, .right = 75, .bottom = 1}, R"(
       {6:  EXIT   }     |
)"},

    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", " << c.kind);
        const test::Screen want = {.grid = c.grid, .legend = colours, .region = c.region};
        // The bar is not there yet, so the match below can only come from draw_cursor.
        ASSERT_TRUE(screen_differs(vm.console(), want));

        draw_cursor(c.cell, 1);

        EXPECT_TRUE(screen_matches(vm.console(), want));
        EXPECT_EQ(vm.console().attribute(), 0x0E) << "yellow on black afterwards";
        draw_cursor(c.cell, 0);
    }
}

// Drawn normal after the highlight, a cell looks as its display drew it.
TEST_F(DrawCursor, NormalRestoresEveryCellsColour)
{
    const Console before = vm.console();
    for (int cell : selectable) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        draw_cursor(cell, 1);
        // Exactly one run: a bar that spills over or never appears ends the test before the
        // restore is judged.
        ASSERT_EQ(attribute_runs(vm.console(), 0x7F), std::vector<CellRun>{test::label_run(cell)});
        draw_cursor(cell, 0);
        EXPECT_TRUE(screens_equal(before, vm.console()));
        EXPECT_EQ(vm.console().attribute(), 0x0E);
    }
}

TEST_F(DrawCursor, OnlyStateOneHighlights)
{
    // 2 and -1 are non-zero, so a plain truth test on the state would fail here.
    for (int state : {0, 2, -1}) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        draw_cursor(25, state);
        EXPECT_TRUE(attribute_runs(vm.console(), 0x7F).empty());
    }
}

// A cell number off the table draws nothing rather than reading past it.
TEST_F(DrawCursor, CellsOffTheTableDrawNothing)
{
    const Console before = vm.console();
    for (int cell : {-1, 36, 1000}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        draw_cursor(cell, 1);
        EXPECT_TRUE(screens_equal(before, vm.console()));
    }
}

// Before their first display the reading cells have empty labels.
TEST(DrawCursorFresh, EmptyLabelWritesNothing)
{
    VirtualMachine vm;
    FreshOpTable table;
    set_up_screen();
    // Copied after set_up_screen, so that what the set-up draws does not count as a change.
    const Console before = vm.console();
    for (int cell : {1, 4, 28, 31, 34, 35}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        draw_cursor(cell, 1);
        EXPECT_TRUE(screens_equal(before, vm.console()));
        EXPECT_EQ(vm.console().attribute(), 0x0E);
    }
}

}  // namespace
}  // namespace qv
