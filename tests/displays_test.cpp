/*
 * Draws the thermometer, the set points and the configuration on a virtual text console and
 * compares the characters and colours with pictures written out in the tests. The drawing
 * functions take no screen argument: they share the current machine's console, the table of
 * operable cells (op_text and op_place) and the link state, which the fixture sets up afresh for
 * each test. Most picture tests first check that the screen differs from the wanted picture, then
 * draw and compare. The readings are tested apart, as plain text without a screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "control/startup.h"
#include "link/link_state.h"
#include "machine/dos.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "screen/readings.h"
#include "support/op_table.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::attribute_runs;
using test::FreshOpTable;
using test::Legend;
using test::Region;
using test::rows;
using test::CellRun;
using test::screen_differs;
using test::screen_matches;

// The members are built before the constructor body runs, so the machine, the table and the link
// state are in place when link() and set_up_screen() use them. Port 2 is the number the
// configuration pictures expect.
struct Displays : testing::Test {
    VirtualMachine vm;
    FreshOpTable table;
    LinkScope fresh_link;

    Displays()
    {
        link().p_addr = 2;
        set_up_screen();
    }
};

// ---- thermometer ----

const Legend thermometer_colours = {{1, 0x04}, {2, 0x40}, {3, 0x0F}};
// The tube between the scale labels, the bulb and the readings below it.
constexpr Region thermometer_area = {.left = 32, .top = 5, .right = 47, .bottom = 23};

// temp is the raw register byte, not degrees. In grid, {n:text} marks text in colour n of the
// legend; the colour codes take up no columns on the screen.
struct ThermometerCase {
    int line;
    int temp;
    const char* grid;
};

// The bytes sit at the edges: the ends of the signed range (-128 and 127), both sides of zero, and
// the ends of the printed scale. C9h is 201, less 256 is -55, and -55 * 1.8 + 32 is -67.0. Beyond
// the scale the readings go on, but 127 draws the same bar as 125.
const ThermometerCase thermometer_cases[] = {
    {__LINE__, 0x80, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
-55°C  {1:▄▄}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3: -128 °C }   |
                |
    {3:-198.4 °F}   |
                |
    {3:   80h   }   |
                |
    {3:10000000b}   |
)"},
    {__LINE__, 0x7F, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:▄▄}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
-55°C  {2:──}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3:  127 °C }   |
                |
    {3: 260.6 °F}   |
                |
    {3:   7Fh   }   |
                |
    {3:01111111b}   |
)"},
    {__LINE__, 0x00, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:▄▄}       |
       {2:──}       |
       {2:──}       |
-55°C  {2:──}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3:    0 °C }   |
                |
    {3:  32.0 °F}   |
                |
    {3:   00h   }   |
                |
    {3:00000000b}   |
)"},
    {__LINE__, 0xFF, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {2:──}       |
       {2:──}       |
-55°C  {2:──}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3:   -1 °C }   |
                |
    {3:  30.2 °F}   |
                |
    {3:   FFh   }   |
                |
    {3:11111111b}   |
)"},
    {__LINE__, 0x7D, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:▄▄}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
       {2:──}       |
-55°C  {2:──}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3:  125 °C }   |
                |
    {3: 257.0 °F}   |
                |
    {3:   7Dh   }   |
                |
    {3:01111101b}   |
)"},
    {__LINE__, 0xC9, R"(
125°C  {1:──}  257°F|
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {1:──}       |
       {2:──}       |
-55°C  {2:──}  -67°F|
      {1:████}      |
       {1:▀▀}       |
    {3:  -55 °C }   |
                |
    {3: -67.0 °F}   |
                |
    {3:   C9h   }   |
                |
    {3:11001001b}   |
)"},

};

TEST_F(Displays, ThermometerOfTheEdgeBytes)
{
    for (const auto& c : thermometer_cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", byte " << c.temp);
        // Another picture first: every segment must be redrawn, not only the filled ones.
        thermometer(c.temp ^ 0x80);
        const test::Screen want = {.grid = c.grid, .legend = thermometer_colours, .region = thermometer_area};
        // Without this check a thermometer() that drew nothing could pass on a picture left from
        // before.
        ASSERT_TRUE(screen_differs(vm.console(), want));

        thermometer(c.temp);

        EXPECT_TRUE(screen_matches(vm.console(), want));
        EXPECT_EQ(vm.console().attribute(), 0x0F) << "white on black is left in force";
    }
}

// The bar by Celsius value, at both ends of each range of heights.
TEST_F(Displays, ThermometerBarFollowsTheHeight)
{
    struct Range {
        int line, low, high;
        int filled_top;  // highest filled row; 15 for none
        int mark_row;    // 0 for none
    };
    // Every 20 degrees adds half a row: -100 fills row 14, -80 puts the half mark in row 13, and
    // -60 fills row 13. The end ranges are uneven, since the first reaches down to -128 and the
    // last stops at 127.
    const Range ranges[] = {
        {__LINE__, -128, -101, 15, 14}, {__LINE__, -100, -81, 14, 0}, {__LINE__, -80, -61, 14, 13},
        {__LINE__, -60, -41, 13, 0},    {__LINE__, -40, -21, 13, 12}, {__LINE__, -20, -1, 12, 0},
        {__LINE__, 0, 19, 12, 11},      {__LINE__, 20, 39, 11, 0},    {__LINE__, 40, 59, 11, 10},
        {__LINE__, 60, 79, 10, 0},      {__LINE__, 80, 99, 10, 9},    {__LINE__, 100, 119, 9, 0},
        {__LINE__, 120, 127, 9, 8},
    };
    for (const auto& r : ranges) {
        for (int celsius : {r.low, r.high}) {
            SCOPED_TRACE(testing::Message() << "line " << r.line << ", " << celsius << " C");
            // The mask turns degrees into the register byte, for example -20 into 0xEC.
            thermometer(celsius & 0xFF);
            for (int row = 5; row <= 14; ++row) {
                // Empty and filled segments share the line character 0xC4 and differ only in the
                // attribute, red on black against a red background. The half mark is another
                // character, 0xDC. A filled_top of 15 or a mark_row of 0 matches none of the rows
                // checked.
                Cell want{0xC4, 0x04};  // empty segment
                if (row >= r.filled_top)
                    want = Cell{0xC4, 0x40};
                else if (row == r.mark_row)
                    want = Cell{0xDC, 0x04};
                // The tube is two columns wide, and both halves must agree.
                EXPECT_EQ(vm.console().at(39, row), want) << "row " << row;
                EXPECT_EQ(vm.console().at(40, row), want) << "row " << row;
            }
        }
    }
}

// ---- readings ----

TEST(Readings, EveryByteGivesFourNineColumnReadings)
{
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(testing::Message() << "byte " << byte);
        // Two's complement by hand: byte 255 is -1 and byte 128 is -128.
        int celsius = byte < 128 ? byte : byte - 256;
        char text[4][18];
        for (int k = 0; k < 4; ++k) {
            format_reading(static_cast<Reading>(k), byte, text[k], sizeof text[k]);
            EXPECT_EQ(std::strlen(text[k]), 9u) << "reading " << k << ": '" << text[k] << "'";
        }
        EXPECT_EQ(std::strtol(text[0], nullptr, 10), celsius);
        // The literal is split because C is also a hexadecimal digit: written together, the escape
        // would run on into it. 0xF8 is the degree sign in the PC character set.
        EXPECT_STREQ(text[0] + 5, " \xF8" "C ");
        // Whole degrees Celsius give Fahrenheit values with one exact decimal, so a tolerance of
        // 0.04, under half a step of 0.1, lets no wrong last digit through.
        EXPECT_NEAR(std::strtod(text[1], nullptr), celsius * 1.8 + 32.0, 0.04);
        EXPECT_STREQ(text[1] + 6, " \xF8" "F");
        // strtol stops at the 'h', which is no hexadecimal digit, just as it stops at the 'b' in
        // base 2 below.
        EXPECT_EQ(std::strtol(text[2], nullptr, 16), byte);
        EXPECT_EQ(text[2][6], ' ') << "upper-case digits then 'h'";
        EXPECT_EQ(std::strtol(text[3], nullptr, 2), byte);
        EXPECT_EQ(text[3][8], 'b');
    }
}

// ---- set points ----

const Legend setpoint_colours = {{1, 0x0E}, {2, 0x0B}, {3, 0x0C}};

TEST_F(Displays, SetPointsInTheirBoxes)
{
    const test::Screen want = {.grid = R"(
              {2:TL}                                              {3:TH}                |
     ╔══════════════════╗                            ╔══════════════════╗       |
     ║ {2:   20 °C }   {2:▲▲▲}  ║      125°C      257°F      ║  {3:▲▲▲}  {3:  -55 °C }  ║       |
     ║ {2:  68.0 °F}        ║                            ║       {3: -67.0 °F}  ║       |
     ║ {2:   14h   }        ║                            ║       {3:   C9h   }  ║       |
     ║ {2:00010100b}   {2:▼▼▼}  ║                            ║  {3:▼▼▼}  {3:11001001b}  ║       |
     ╚══════════════════╝                            ╚══════════════════╝       |
)",
                               .legend = setpoint_colours,
                               .region = rows(3, 9)};
    ASSERT_TRUE(screen_differs(vm.console(), want));

    // The first argument chooses the box: 1 is TL on the left, cells 1 to 4 of the table, and 0 is
    // TH on the right, cells 28 to 31. Each call must leave the other box alone, as the picture is
    // compared only after both.
    thermostat(1, 20);
    EXPECT_EQ(vm.console().attribute(), 0x0E);
    thermostat(0, 0xC9);
    EXPECT_EQ(vm.console().attribute(), 0x0E);

    EXPECT_TRUE(screen_matches(vm.console(), want));
    // The labels are the very text on the screen.
    EXPECT_STREQ(op_text[1], "   20 \xF8" "C ");
    EXPECT_STREQ(op_text[4], "00010100b");
    EXPECT_STREQ(op_text[28], "  -55 \xF8" "C ");
    EXPECT_STREQ(op_text[31], "11001001b");
}

// Any other selector tried here, even -1, goes to the low box.
TEST_F(Displays, OnlyZeroSelectsTheHighSetPoint)
{
    struct Case {
        int t_reg;
        int first_cell;
    };
    for (const auto& c : {Case{0, 28}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{-1, 1}}) {
        SCOPED_TRACE(testing::Message() << "t_reg " << c.t_reg);
        // A new table for each pass: otherwise the label that selector 0 wrote into cell 28 would
        // still be there when selector 1 expects it empty.
        FreshOpTable fresh;
        set_up_screen();
        thermostat(c.t_reg, 0x7F);
        int other = c.first_cell == 1 ? 28 : 1;
        EXPECT_STREQ(op_text[c.first_cell], "  127 \xF8" "C ");
        EXPECT_STREQ(op_text[other], "");
        // The reading starts with two blanks, so its first digit stands two columns right of the
        // cell's place.
        const Cell& first = vm.console().at(op_place[c.first_cell][0] + 2, op_place[c.first_cell][1]);
        EXPECT_EQ(first, (Cell{'1', static_cast<uint8_t>(c.first_cell == 1 ? 0x0B : 0x0C)}));
        EXPECT_EQ(vm.console().at(op_place[other][0] + 2, op_place[other][1]).ch, ' ');
    }
}

// Drawing a value again overwrites the cursor's 0x7F highlight with the normal colour, so code
// that refreshes the cell under the cursor has to draw the cursor again afterwards. This holds for
// a reading (cell 28) and for a flag (cell 35) alike.
TEST_F(Displays, RedisplayUnderTheCursorDrawsItNormal)
{
    thermostat(0, 25);
    draw_cursor(28, 1);
    ASSERT_EQ(attribute_runs(vm.console(), 0x7F), (std::vector<CellRun>{{62, 5, 9}}));

    thermostat(0, 26);
    EXPECT_TRUE(attribute_runs(vm.console(), 0x7F).empty());
    EXPECT_EQ(vm.console().at(62, 5), (Cell{' ', 0x0C}));

    configuration(0);
    draw_cursor(35, 1);
    configuration(2);
    EXPECT_TRUE(attribute_runs(vm.console(), 0x7F).empty());
    EXPECT_EQ(vm.console().at(62, 22), (Cell{'*', 0x0E}));
}

// ---- configuration ----

const Legend config_colours = {{1, 0x0E}, {5, 0x0A}};

TEST_F(Displays, ConfigurationAllClearAndAllSet)
{
    struct Case {
        int line;
        int config;
        const char* grid;
    };
    const Case cases[] = {
        {__LINE__, 0x00, R"(
      {5:o T/RB}   {1:POWER UP MODE}                           {5:Using LPT Port 2}         |
               {1: SWITCH MODE }   -55°C      -67°F                                 |
                                                                                |
                                                                                |
                                                                                |
                                                                                |
             STATUS                                            CONFIG           |
                                                                                |
      {5:o THF}    {1:  CLEAR THF  }                         {1: START } {1:o ONESHOT}          |
      {5:o TLF}    {1:  CLEAR TLF  }                         {1: STOP  } {1:o POL    }          |
      {5:o DONE}                                                                    |
)"},
        {__LINE__, 0xFF, R"(
      {5:* T/RB}   {1:POWER UP MODE}                           {5:Using LPT Port 2}         |
               {1: SWITCH MODE }   -55°C      -67°F                                 |
                                                                                |
                                                                                |
                                                                                |
                                                                                |
             STATUS                                            CONFIG           |
                                                                                |
      {5:* THF}    {1:  CLEAR THF  }                         {1: START } {1:* ONESHOT}          |
      {5:* TLF}    {1:  CLEAR TLF  }                         {1: STOP  } {1:* POL    }          |
      {5:* DONE}                                                                    |
)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const test::Screen want = {.grid = c.grid, .legend = config_colours, .region = rows(13, 23)};
        // The complement first puts every indicator in the opposite state, so each one has to be
        // redrawn to match.
        configuration(c.config ^ 0xFF);
        ASSERT_TRUE(screen_differs(vm.console(), want));

        configuration(c.config);

        EXPECT_TRUE(screen_matches(vm.console(), want));
        EXPECT_EQ(vm.console().attribute(), 0x0E);
    }
}

// Each flag reads its own bit: one bit set lights exactly one indicator.
TEST_F(Displays, EachConfigurationBitLightsItsOwnFlag)
{
    struct Case {
        int mask;
        int x, y;  // where the '*' appears; 0 for a bit with no indicator
    };
    // Bits 0x20 and 0x40 have the place 0,0, which is not among the places searched, so for them
    // every indicator must show 'o'.
    const Case cases[] = {
        {0x80, 7, 23}, {0x08, 7, 22}, {0x10, 7, 21}, {0x04, 7, 13},
        {0x01, 62, 21}, {0x02, 62, 22}, {0x20, 0, 0}, {0x40, 0, 0},
    };
    const int places[][2] = {{7, 23}, {7, 22}, {7, 21}, {7, 13}, {62, 21}, {62, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        configuration(c.mask);
        // All six places are looked at for each mask, so a bit that lights a second flag fails as
        // surely as one that lights the wrong flag.
        for (const auto& p : places) {
            bool lit = p[0] == c.x && p[1] == c.y;
            EXPECT_EQ(vm.console().at(p[0], p[1]).ch, lit ? '*' : 'o') << "at " << p[0] << "," << p[1];
        }
        // ONESHOT and POL are also cells of the table, so their stored labels must change together
        // with the screen.
        EXPECT_EQ(op_text[34][0], c.mask == 0x01 ? '*' : 'o');
        EXPECT_EQ(op_text[35][0], c.mask == 0x02 ? '*' : 'o');
    }
}

TEST_F(Displays, ConfigurationNamesThePortInUse)
{
    for (int port : {1, 2, 3}) {
        // The port changes after the screen was set up, so configuration() has to take the number
        // from the link state at each call and not rely on what was drawn before.
        link().p_addr = port;
        configuration(0x4A);
        std::string line;
        // Sixteen columns: fifteen for the words with their trailing blank, and one for the digit.
        for (int x = 56; x <= 71; ++x)
            line += static_cast<char>(vm.console().at(x, 13).ch);
        EXPECT_EQ(line, "Using LPT Port " + std::to_string(port));
    }
}

}  // namespace
}  // namespace qv
