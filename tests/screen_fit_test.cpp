// The console on terminals of other sizes: which row a 24-row terminal
// leaves out, and when the console does not fit at all.
#include <gtest/gtest.h>

#include "control/polling.h"
#include "control/startup.h"
#include "machine/dos.h"
#include "machine/terminal/screen_fit.h"
#include "screen/displays.h"
#include "support/main_screen.h"

namespace qv {
namespace {

using Verdict = ScreenFit::Verdict;

// The results are compared whole with ==, so a case that gives just a verdict also requires the
// default for the left-out row.
struct SizeCase {
    int line;
    int columns, lines;
    ScreenFit fit;
};

// Takes its setup, including vm, from MainScreenTest, and gives these tests a suite name of their
// own.
class ScreenFitOnTheMainScreen : public test::MainScreenTest {};

TEST_F(ScreenFitOnTheMainScreen, LeavesOutTheRowAboveTheHelpLine)
{
    thermometer(25);
    // Rows count from 0, so 23 is the 24th row of the console. Extra columns or lines change
    // nothing, but 79 columns are too few even with 25 lines.
    const SizeCase cases[] = {
        {__LINE__, 80, 25, {Verdict::fits}},
        {__LINE__, 132, 43, {Verdict::fits}},
        {__LINE__, 80, 24, {Verdict::fits, 23}},
        {__LINE__, 200, 24, {Verdict::fits, 23}},
        {__LINE__, 80, 23, {Verdict::too_small}},
        {__LINE__, 79, 25, {Verdict::too_small}},
        {__LINE__, 79, 24, {Verdict::too_small}},
        {__LINE__, 70, 20, {Verdict::too_small}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.columns << " x " << c.lines);
        EXPECT_EQ(fit_screen(vm.console(), c.columns, c.lines), c.fit);
    }
    // Rows below the one left out move up one; those above stay.
    ScreenFit fit = fit_screen(vm.console(), 80, 24);
    // With row 23 left out, row 22 keeps its place and row 24 moves up to 23, the last line of the
    // terminal.
    EXPECT_EQ(fit.terminal_row(0), 0);
    EXPECT_EQ(fit.terminal_row(22), 22);
    EXPECT_EQ(fit.terminal_row(24), 23);
}

TEST(ScreenFit, APromptLeavesOutItsLastBlankRow)
{
    VirtualMachine vm;
    // Queued before the call, so that a key is already there when comm_switch waits for one.
    vm.keys.type("c");
    comm_switch();
    EXPECT_EQ(fit_screen(vm.console(), 80, 24), (ScreenFit{Verdict::fits, 24}));
}

TEST(ScreenFit, WithoutABlankRowTwentyFourRowsDoNotDo)
{
    VirtualMachine vm;
    // One dot is enough to make a row count as used. Column 40 is far from the right edge, so no
    // row wraps, not even the last.
    for (int y = 1; y <= 25; ++y) {
        gotoxy(40, y);
        cputs(".");
    }
    EXPECT_EQ(fit_screen(vm.console(), 80, 24), (ScreenFit{Verdict::no_blank_row}));
    // A blank row matters at exactly 24 lines: 25 lines need none, and 23 are too few whatever the
    // rows hold.
    EXPECT_EQ(fit_screen(vm.console(), 80, 25), (ScreenFit{Verdict::fits}));
    EXPECT_EQ(fit_screen(vm.console(), 80, 23), (ScreenFit{Verdict::too_small}));
}

// What counts as blank: nothing shows in the row.
TEST(ScreenFit, ABlankRowShowsNothing)
{
    struct Case {
        int line;
        const char* what;
        void (*draw)();
        bool blank;
    } cases[] = {
        {__LINE__, "cleared", [] {}, true},
        {__LINE__, "blank glyphs 0x00 and 0xFF", [] { gotoxy(1, 10); cputs("\xff\xff"); }, true},
        {__LINE__, "blanks in colour on black", [] { gotoxy(1, 10); textcolor(14); cputs("   "); }, true},
        {__LINE__, "a blank on light gray", [] { gotoxy(80, 10); textbackground(7); cputs(" "); }, false},
        {__LINE__, "one character", [] { gotoxy(80, 10); cputs("x"); }, false},
        {__LINE__, "the visible cursor", [] {
             // Draws no character: showing the cursor in row 10 is by itself enough to make the
             // row not blank.
             gotoxy(5, 10);
             REGS r{};
             r.h.ah = 1;
             r.x.cx = Console::start_cursor_shape;
             int86(0x10, &r, &r);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.what);
        VirtualMachine vm;
        // The cursor is hidden first, because the coloured blanks leave it in row 10, where a
        // visible one would spoil the result.
        REGS r{};
        r.h.ah = 1;
        r.x.cx = Console::start_cursor_shape | Console::cursor_hidden_bit;
        int86(0x10, &r, &r);
        c.draw();
        // blank_row counts from 0 and gotoxy from 1, so 9 is the row drawn at y = 10.
        EXPECT_EQ(blank_row(vm.console(), 9), c.blank);
    }
}

}  // namespace
}  // namespace qv
