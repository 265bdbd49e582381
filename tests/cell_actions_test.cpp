#include <gtest/gtest.h>

#include "screen/cell_actions.h"
#include "screen/layout.h"

namespace qv {
namespace {

// The table of what Enter does and the layout name the same 21 cells: a
// cell with a place on the screen has an operation, a blank one none, and
// no cell has two rows.
TEST(CellActions, CoverExactlyTheSelectableCells)
{
    int rows = 0;
    for (int cell = 0; cell < op_count; ++cell) {
        SCOPED_TRACE(cell);
        int found = 0;
        for (const CellAction& a : cell_actions)
            found += a.cell == cell;
        const bool placed = op_place[cell][0] != 0;
        EXPECT_EQ(found, placed ? 1 : 0);
        EXPECT_EQ(action_of(cell).action == Action::none, !placed);
        rows += found;
    }
    EXPECT_EQ(rows, static_cast<int>(std::size(cell_actions)));
    EXPECT_EQ(rows, 21);
}

}  // namespace
}  // namespace qv
