#include <gtest/gtest.h>

#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "screen/navigation.h"
#include "support/main_screen.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::attribute_runs;
using test::CellRun;

constexpr uint8_t up = 72, down = 80, left = 75, right = 77;

// The cursor is put on a cell by start_on.
struct Navigation : test::MainScreenTest {
    void start_on(int place)
    {
        for (int cell = 0; cell < op_count; ++cell)
            if (op_place[cell][0] != 0)
                draw_cursor(cell, 0);
        draw_cursor(place, 1);
        vm.tones.clear();
    }

    // The one highlighted run must be the whole label of `cell`.
    void expect_only_highlight_on(int cell)
    {
        EXPECT_EQ(attribute_runs(vm.console(), 0x7F), std::vector<CellRun>{test::label_run(cell)});
    }
};

struct Moves {
    int line;
    int cell;
    int up, down, left, right;
};

// Every selectable cell and where each arrow takes the cursor from it.
constexpr Moves moves[] = {
    {__LINE__, 1, 4, 2, 28, 10},    {__LINE__, 2, 1, 3, 29, 10},    {__LINE__, 3, 2, 4, 30, 13},
    {__LINE__, 4, 3, 1, 31, 13},    {__LINE__, 10, 17, 13, 1, 19},  {__LINE__, 13, 10, 14, 4, 22},
    {__LINE__, 14, 13, 15, 14, 14}, {__LINE__, 15, 14, 16, 15, 15}, {__LINE__, 16, 15, 17, 34, 25},
    {__LINE__, 17, 16, 10, 35, 26}, {__LINE__, 19, 26, 22, 10, 28}, {__LINE__, 22, 19, 25, 13, 31},
    {__LINE__, 25, 22, 26, 16, 34}, {__LINE__, 26, 25, 19, 17, 35}, {__LINE__, 27, 35, 28, 27, 27},
    {__LINE__, 28, 27, 29, 19, 1},  {__LINE__, 29, 28, 30, 19, 2},  {__LINE__, 30, 29, 31, 22, 3},
    {__LINE__, 31, 30, 34, 22, 4},  {__LINE__, 34, 31, 35, 25, 16}, {__LINE__, 35, 34, 27, 26, 17},
};

TEST_F(Navigation, EveryArrowFromEveryCell)
{
    for (const Moves& m : moves) {
        const std::pair<uint8_t, int> keys[] = {{up, m.up}, {down, m.down}, {left, m.left}, {right, m.right}};
        for (auto [key, to] : keys) {
            SCOPED_TRACE(testing::Message() << "line " << m.line << ": cell " << m.cell << ", key " << int{key});
            start_on(m.cell);
            vm.keys.push({key});

            EXPECT_EQ(move_cursor(m.cell), to);

            expect_only_highlight_on(to);
            EXPECT_TRUE(vm.tones.tones().empty()) << "an arrow sounds no tone";
            EXPECT_EQ(vm.console().attribute(), 0x0E);
        }
    }
}

// The old cell is drawn normal before the key is read.
TEST_F(Navigation, NoHighlightWhileWaitingForTheKey)
{
    start_on(25);
    bool checked = false;
    vm.keys.on_empty = [&] {
        EXPECT_TRUE(attribute_runs(vm.console(), 0x7F).empty());
        checked = true;
        vm.keys.push({up});
    };
    EXPECT_EQ(move_cursor(25), 22);
    EXPECT_TRUE(checked);
}

TEST_F(Navigation, OtherKeysAreRefusedWithTheLowTone)
{
    // Home, PgUp, End, PgDn, F1, Ins, Del, and codes that are arrows with bit 7 set.
    for (int code : {71, 73, 79, 81, 59, 82, 83, 0, 13, 27, 72 + 128, 80 + 128, 255}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        start_on(16);
        vm.keys.push({code});
        uint64_t t0 = vm.clock.now_us();

        EXPECT_EQ(move_cursor(16), 16);

        expect_only_highlight_on(16);
        EXPECT_EQ(vm.tones.tones(), (std::vector<ToneEvent>{{100, t0, 100'000}}));
        EXPECT_FALSE(vm.tones.sounding());
    }
}

}  // namespace
}  // namespace qv
