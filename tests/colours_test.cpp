#include <gtest/gtest.h>

#include "machine/terminal/colours.h"

namespace qv {
namespace {

// Terminal colour numbers, red-green-blue order.
enum : short { black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7 };

struct ColourCase {
    int line;
    int dos;
    short sixteen;
    short eight;
};

TEST(Colours, DosNumbersInTerminalOrder)
{
    const ColourCase cases[] = {
        {__LINE__, 0, black, black},         {__LINE__, 1, blue, blue},
        {__LINE__, 2, green, green},         {__LINE__, 3, cyan, cyan},
        {__LINE__, 4, red, red},             {__LINE__, 5, magenta, magenta},
        {__LINE__, 6, yellow, yellow},       {__LINE__, 7, white, white},
        {__LINE__, 8, black + 8, black},     {__LINE__, 10, green + 8, green},
        {__LINE__, 11, cyan + 8, cyan},      {__LINE__, 12, red + 8, red},
        {__LINE__, 14, yellow + 8, yellow},  {__LINE__, 15, white + 8, white},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " DOS " << c.dos);
        EXPECT_EQ(terminal_colour(c.dos, ColourDepth::sixteen), c.sixteen);
        EXPECT_EQ(terminal_colour(c.dos, ColourDepth::eight), c.eight);
    }
}

// 256-colour terminals: the fixed colours nearest the VGA palette, which
// no theme changes (the cube's levels 0, 95, 135, 175, 215, 255; the gray
// ramp 8 to 238 in steps of 10).
TEST(Colours, CubeColoursNearestTheVgaPalette)
{
    const short expected[16] = {
        16,   // black
        19,   // blue 0000AA: 0, 0, 175
        34,   // green
        37,   // cyan
        124,  // red
        127,  // magenta
        130,  // brown AA5500: 175, 95, 0
        248,  // light gray AAAAAA: the ramp's 168, nearer than the cube's 175
        240,  // dark gray 555555: the ramp's 88
        63,   // light blue 5555FF: 95, 95, 255
        83,   // light green
        87,   // light cyan
        203,  // light red
        207,  // light magenta
        227,  // yellow FFFF55: 255, 255, 95
        231,  // white
    };
    for (int dos = 0; dos < 16; ++dos)
        EXPECT_EQ(terminal_colour(dos, ColourDepth::cube), expected[dos]) << "DOS " << dos;
    EXPECT_EQ(nearest_fixed_colour({0x80, 0x80, 0x80}), 244);  // the ramp's 128
    EXPECT_EQ(nearest_fixed_colour({0xD7, 0x87, 0x5F}), 173);  // a cube colour itself
    EXPECT_EQ(nearest_fixed_colour({0xFF, 0xFF, 0xFE}), 231);
}

struct DepthCase {
    int line;
    TerminalColours terminal;
    ColourDepth depth;
};

TEST(Colours, DepthFromTerminfoAndTheEnvironment)
{
    using enum ColourDepth;
    // has colours, colors, pairs, RGB/Tc, TERM, COLORTERM, NO_COLOR, UTF-8
    const DepthCase cases[] = {
        {__LINE__, {true, 256, 65536, false, "xterm-256color", nullptr, nullptr, true}, cube},
        {__LINE__, {true, 256, 65536, false, "tmux-256color", "", nullptr, true}, cube},
        {__LINE__, {true, 256, 65536, false, "screen-256color", nullptr, nullptr, true}, cube},
        {__LINE__, {true, 256, 128, false, "xterm-256color", nullptr, nullptr, false}, cube},
        {__LINE__, {true, 16, 256, false, "xterm-16color", nullptr, nullptr, true}, sixteen},
        {__LINE__, {true, 88, 7744, false, "rxvt-unicode", nullptr, nullptr, true}, sixteen},
        {__LINE__, {true, 16, 128, false, "t", nullptr, nullptr, true}, sixteen},
        {__LINE__, {true, 16, 127, false, "t", nullptr, nullptr, true}, eight},
        {__LINE__, {true, 256, 127, false, "t", nullptr, nullptr, true}, eight},
        {__LINE__, {true, 8, 64, false, "linux", nullptr, nullptr, true}, eight},
        {__LINE__, {true, 8, 64, false, "xterm", nullptr, nullptr, true}, eight},
        {__LINE__, {true, 8, 63, false, "t", nullptr, nullptr, true}, none},
        {__LINE__, {true, 16, 32, false, "t", nullptr, nullptr, true}, none},
        {__LINE__, {false, 0, 0, false, "xterm-mono", nullptr, nullptr, true}, none},
        // 24-bit colour where COLORTERM asks and terminfo agrees, in UTF-8
        {__LINE__, {true, 256, 65536, false, "xterm-256color", "truecolor", nullptr, true}, direct},
        {__LINE__, {true, 256, 65536, false, "tmux-256color", "24bit", nullptr, true}, direct},
        {__LINE__, {true, 8, 64, true, "xterm-direct", "truecolor", nullptr, true}, direct},
        {__LINE__, {true, 0x1000000, 0x10000, true, "xterm-direct", "truecolor", nullptr, true}, direct},
        {__LINE__, {true, 256, 65536, false, "xterm-256color", "truecolor", nullptr, false}, cube},
        {__LINE__, {true, 256, 65536, false, "xterm-256color", "yes", nullptr, true}, cube},
        {__LINE__, {true, 8, 64, false, "xterm", "truecolor", nullptr, true}, eight},
        {__LINE__, {true, 16, 256, false, "xterm-16color", "truecolor", nullptr, true}, sixteen},
        {__LINE__, {false, 0, 0, false, "xterm-mono", "truecolor", nullptr, true}, none},
        // GNU screen turns 24-bit colour into attributes, whatever COLORTERM the outer terminal left
        {__LINE__, {true, 8, 64, false, "screen", "truecolor", nullptr, true}, eight},
        {__LINE__, {true, 256, 65536, false, "screen-256color", "truecolor", nullptr, true}, cube},
        {__LINE__, {true, 256, 65536, false, "screen.xterm-256color", "truecolor", nullptr, true}, cube},
        {__LINE__, {true, 256, 65536, false, "screenplay-256color", "truecolor", nullptr, true}, direct},
        // Where the colour numbers are 24-bit values only the first eight name the palette
        {__LINE__, {true, 0x1000000, 0x10000, true, "xterm-direct", nullptr, nullptr, true}, eight},
        // NO_COLOR, set to anything but empty
        {__LINE__, {true, 256, 65536, false, "xterm-256color", nullptr, "1", true}, none},
        {__LINE__, {true, 256, 65536, false, "xterm-256color", "truecolor", "yes", true}, none},
        {__LINE__, {true, 8, 64, false, "linux", nullptr, "0", true}, none},
        {__LINE__, {true, 256, 65536, false, "xterm-256color", nullptr, "", true}, cube},
        {__LINE__, {true, 256, 65536, false, nullptr, nullptr, nullptr, true}, cube},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(colour_depth(c.terminal), c.depth);
    }
}

// Every attribute's pair has the colours the attribute names, except where
// no pair is left for them (black on black) or the terminal cannot show the
// text on its background; pairs stay within the ones made at start-up.
TEST(Colours, EveryAttributeGetsItsColours)
{
    for (ColourDepth depth : {ColourDepth::cube, ColourDepth::sixteen, ColourDepth::eight}) {
        for (int attr = 0; attr < 256; ++attr) {
            SCOPED_TRACE(testing::Message() << "depth " << static_cast<int>(depth) << " attribute 0x" << std::hex << attr);
            int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
            CellStyle s = cell_style(static_cast<uint8_t>(attr), depth);
            ASSERT_GE(s.pair, 1);
            ASSERT_LE(s.pair, pair_count(depth));
            EXPECT_EQ(s.blink, (attr & 0x80) != 0);
            EXPECT_FALSE(s.reverse);
            EXPECT_EQ(s.hidden, fg == 0 && bg == 0);
            if (s.hidden) {
                EXPECT_EQ(pair_colours(s.pair, depth), (PairColours{terminal_colour(7, depth), terminal_colour(0, depth)}));
                EXPECT_FALSE(s.bold);
                continue;
            }
            if (depth == ColourDepth::eight && (fg & 7) == bg)
                continue;  // the next test
            if (depth == ColourDepth::sixteen && fg == 15 && bg == 7) {
                EXPECT_EQ(pair_colours(s.pair, depth), (PairColours{black, white}));  // the highlight
                EXPECT_FALSE(s.bold);
                continue;
            }
            PairColours expected{terminal_colour(fg, depth), terminal_colour(bg, depth)};
            EXPECT_EQ(pair_colours(s.pair, depth), expected);
            EXPECT_EQ(s.bold, depth == ColourDepth::eight && (fg & 8) != 0);
        }
    }
}

// Wherever the attribute's two colours differ, the cell's do too: no text
// is drawn in its own background colour.
TEST(Colours, NoTextInItsOwnBackground)
{
    for (ColourDepth depth : {ColourDepth::cube, ColourDepth::sixteen, ColourDepth::eight}) {
        for (int attr = 0; attr < 128; ++attr) {
            int fg = attr & 0x0F, bg = attr >> 4;
            if (fg == bg)
                continue;
            SCOPED_TRACE(testing::Message() << "depth " << static_cast<int>(depth) << " attribute 0x" << std::hex << attr);
            PairColours c = pair_colours(cell_style(static_cast<uint8_t>(attr), depth).pair, depth);
            EXPECT_NE(c.fg, c.bg);
        }
    }
    // Direct colour: the VGA palette's own values.
    for (int attr = 0; attr < 128; ++attr) {
        int fg = attr & 0x0F, bg = attr >> 4;
        if (fg != bg) {
            EXPECT_NE(vga_rgb(fg), vga_rgb(bg)) << "attribute 0x" << std::hex << attr;
        }
    }
}

struct RgbCase {
    int line;
    int dos;
    Rgb rgb;
};

TEST(Colours, DirectColourIsTheVgaPalette)
{
    const RgbCase cases[] = {
        {__LINE__, 0, {0x00, 0x00, 0x00}},  {__LINE__, 4, {0xAA, 0x00, 0x00}},
        {__LINE__, 6, {0xAA, 0x55, 0x00}},  // brown, not dark yellow
        {__LINE__, 7, {0xAA, 0xAA, 0xAA}},  {__LINE__, 8, {0x55, 0x55, 0x55}},
        {__LINE__, 10, {0x55, 0xFF, 0x55}}, {__LINE__, 11, {0x55, 0xFF, 0xFF}},
        {__LINE__, 12, {0xFF, 0x55, 0x55}}, {__LINE__, 14, {0xFF, 0xFF, 0x55}},
        {__LINE__, 15, {0xFF, 0xFF, 0xFF}},
    };
    for (const RgbCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(vga_rgb(c.dos), c.rgb);
    }
    for (const char* yes : {"truecolor", "24bit"})
        EXPECT_TRUE(announces_direct_colour(yes)) << yes;
    for (const char* no : {static_cast<const char*>(nullptr), "", "256color", "TRUECOLOR", "yes"})
        EXPECT_FALSE(announces_direct_colour(no)) << (no ? no : "(unset)");
}

struct FoldCase {
    int line;
    uint8_t attr;
    PairColours colours;
    bool bold;
};

// Eight colours: a bright colour on its own dark half.
TEST(Colours, EightColoursGiveABrightColourOnItsDarkHalfAReadableOne)
{
    const FoldCase cases[] = {
        {__LINE__, 0x7F, {black, white}, false},  // the highlight: white on light gray
        {__LINE__, 0x19, {white, blue}, false},   // light blue on blue
        {__LINE__, 0x4C, {white, red}, false},
        {__LINE__, 0x3B, {black, cyan}, false},
        {__LINE__, 0x6E, {black, yellow}, false},  // yellow on brown
        {__LINE__, 0x08, {white, black}, false},   // dark gray on black
        {__LINE__, 0x70, {black, white}, false},   // black on light gray is as it was
        {__LINE__, 0x4F, {white, red}, true},      // white on red too
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        CellStyle s = cell_style(c.attr, ColourDepth::eight);
        EXPECT_EQ(pair_colours(s.pair, ColourDepth::eight), c.colours);
        EXPECT_EQ(s.bold, c.bold);
    }
}

struct StyleCase {
    int line;
    uint8_t attr;
    ColourDepth depth;
    CellStyle style;
};

TEST(Colours, CellStyles)
{
    const StyleCase cases[] = {
        // yellow on blue
        {__LINE__, 0x1E, ColourDepth::sixteen, {14 + 16 * 1, false, false, false, false}},
        {__LINE__, 0x1E, ColourDepth::cube, {14 + 16 * 1, false, false, false, false}},
        {__LINE__, 0x1E, ColourDepth::eight, {6 + 8 * 1, true, false, false, false}},
        // blinking light red on black
        {__LINE__, 0x8C, ColourDepth::sixteen, {12, false, true, false, false}},
        // black on black: nothing to see, in light gray on black
        {__LINE__, 0x00, ColourDepth::sixteen, {7, false, false, false, true}},
        {__LINE__, 0x08, ColourDepth::sixteen, {8, false, false, false, false}},
        {__LINE__, 0x08, ColourDepth::eight, {7, false, false, false, false}},
        // the highlight: white on light gray where the colours are fixed, black on the theme's light gray
        {__LINE__, 0x7F, ColourDepth::cube, {15 + 16 * 7, false, false, false, false}},
        {__LINE__, 0x7F, ColourDepth::direct, {15 + 16 * 7, false, false, false, false}},
        {__LINE__, 0x7F, ColourDepth::sixteen, {0 + 16 * 7, false, false, false, false}},
        {__LINE__, 0x7F, ColourDepth::eight, {0 + 8 * 7, false, false, false, false}},
        // no colours: bright is bold, a coloured background is reversed
        {__LINE__, 0x07, ColourDepth::none, {0, false, false, false, false}},
        {__LINE__, 0x0F, ColourDepth::none, {0, true, false, false, false}},
        {__LINE__, 0x70, ColourDepth::none, {0, false, false, true, false}},
        {__LINE__, 0xCE, ColourDepth::none, {0, true, true, true, false}},
        {__LINE__, 0x00, ColourDepth::none, {0, false, false, false, true}},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(cell_style(c.attr, c.depth), c.style);
    }
    EXPECT_EQ(pair_count(ColourDepth::sixteen), 127);
    EXPECT_EQ(pair_count(ColourDepth::cube), 127);
    EXPECT_EQ(pair_count(ColourDepth::eight), 63);
    EXPECT_EQ(pair_count(ColourDepth::none), 0);
}

}  // namespace
}  // namespace qv
