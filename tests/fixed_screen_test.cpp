/*
 * Checks what set_up_screen leaves on a virtual machine's console, by comparing it with drawn
 * grids. The drawing functions take no console argument; their effect is read back through the
 * fixture's vm. Two of the tests first bring the screen into a state that must not match, then
 * call set_up_screen and compare again, so a match can only come from that call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "machine/dos.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "support/op_table.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::FreshOpTable;
using test::Legend;
using test::rows;
using test::screen_differs;
using test::screen_matches;

// Maps the numbers in the grids' {n:text} marks to text attributes, background in the high four
// bits and foreground in the low four: 0x0E is yellow on black.
const Legend colours = {{1, 0x0E}, {2, 0x0B}, {3, 0x0C}, {4, 0x0F}, {5, 0x0A}};

// The screen of a fresh program: readings, flags and the ONESHOT and POL
// labels are not drawn yet.
constexpr const char* fixed_screen = R"(
                                                             {1:  EXIT   }          |
                       QV7734 Development Program v1.0                          |
              {2:TL}                                              {3:TH}                |
     ╔══════════════════╗                            ╔══════════════════╗       |
     ║             {2:▲▲▲}  ║      125°C      257°F      ║  {3:▲▲▲}             ║       |
     ║                  ║                            ║                  ║       |
     ║                  ║                            ║                  ║       |
     ║             {2:▼▼▼}  ║                            ║  {3:▼▼▼}             ║       |
     ╚══════════════════╝                            ╚══════════════════╝       |
                                                                                |
             FUNCTION                                                           |
                                                                                |
               {1:POWER UP MODE}                                                    |
               {1: SWITCH MODE }   -55°C      -67°F                                 |
                                                                                |
                                                                                |
                                                                                |
                                                                                |
             STATUS                                            CONFIG           |
                                                                                |
               {1:  CLEAR THF  }                         {1: START }                    |
               {1:  CLEAR TLF  }                         {1: STOP  }                    |
                                                                                |
                                                                                |
 {4:Use arrow keys to move cursor.  Press ENTER to activate function under cursor.} |
)";

// googletest builds a new fixture for each test, so no test sees the console or the table of
// another.
struct FixedScreen : testing::Test {
    VirtualMachine vm;
    FreshOpTable table;
};

TEST_F(FixedScreen, ClearsAndDrawsTheLayout)
{
    // Something in other colours first, so the clear is seen.
    textbackground(1);
    // Together with the background this gives attribute 0x1C, which no entry of the legend uses.
    textcolor(12);
    clrscr();
    cputs("leftover");
    // Guards the test itself: if the grid matched already, the check after set_up_screen would
    // prove nothing.
    ASSERT_TRUE(screen_differs(vm.console(), {.grid = fixed_screen, .legend = colours}));

    set_up_screen();

    EXPECT_TRUE(screen_matches(vm.console(), {.grid = fixed_screen, .legend = colours}));
    EXPECT_EQ(vm.console().attribute(), 0x0E) << "callers find yellow on black";
}

TEST_F(FixedScreen, HelpLineLeavesTheLastColumnAlone)
{
    set_up_screen();
    // The help text is 78 characters long and starts in column 2, so its full stop lands in column
    // 79. On a DOS console a character written to the last column of the bottom row would scroll
    // the screen, so column 80 has to stay untouched.
    EXPECT_EQ(vm.console().at(79, 25).ch, '.');
    EXPECT_EQ(vm.console().at(80, 25), (Cell{' ', 0x07}));
}

// After a restart the ONESHOT and POL cells keep their last flag text and
// are drawn in yellow with the rest, while the flag indicators are gone.
TEST_F(FixedScreen, RestartRedrawsTheLastFlagLabels)
{
    // Holds only rows 19 to 23 of the screen, so each comparison needs the matching region.
    constexpr const char* config_rows = R"(
             STATUS                                            CONFIG           |
                                                                                |
               {1:  CLEAR THF  }                         {1: START } {1:* ONESHOT}          |
               {1:  CLEAR TLF  }                         {1: STOP  } {1:o POL    }          |
                                                                                |
)";
    set_up_screen();
    // Gives the two labels their text, which the first set_up_screen did not draw.
    configuration(0x01);
    draw_cursor(34, 1);
    ASSERT_TRUE(screen_differs(vm.console(), {.grid = config_rows, .legend = colours, .region = rows(19, 23)}));

    // The second call on the same machine plays the restart. It clears the screen, so the labels
    // can only come back from text kept outside the console.
    set_up_screen();

    EXPECT_TRUE(screen_matches(vm.console(), {.grid = config_rows, .legend = colours, .region = rows(19, 23)}));
    EXPECT_EQ(vm.console().at(56, 13).ch, ' ') << "the port line is not part of the layout";
}

}  // namespace
}  // namespace qv
