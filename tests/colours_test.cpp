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

TEST(Colours, DepthFromWhatTheTerminalOffers)
{
    EXPECT_EQ(colour_depth(true, 256, 65536), ColourDepth::sixteen);
    EXPECT_EQ(colour_depth(true, 16, 256), ColourDepth::sixteen);
    EXPECT_EQ(colour_depth(true, 16, 128), ColourDepth::sixteen);
    EXPECT_EQ(colour_depth(true, 16, 127), ColourDepth::eight);
    EXPECT_EQ(colour_depth(true, 8, 64), ColourDepth::eight);  // the Linux console
    EXPECT_EQ(colour_depth(true, 8, 63), ColourDepth::none);
    EXPECT_EQ(colour_depth(true, 16, 32), ColourDepth::none);
    EXPECT_EQ(colour_depth(false, 256, 65536), ColourDepth::none);
}

// Every attribute's pair has the colours the attribute names, except where
// no pair is left for them (black on black) or the terminal cannot show the
// text on its background; pairs stay within the ones made at start-up.
TEST(Colours, EveryAttributeGetsItsColours)
{
    for (ColourDepth depth : {ColourDepth::sixteen, ColourDepth::eight}) {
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
                EXPECT_EQ(pair_colours(s.pair, depth), (PairColours{7, 0}));
                EXPECT_FALSE(s.bold);
                continue;
            }
            if (depth == ColourDepth::eight && (fg & 7) == bg)
                continue;  // the next test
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
    for (ColourDepth depth : {ColourDepth::sixteen, ColourDepth::eight}) {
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
        {__LINE__, 0x1E, ColourDepth::eight, {6 + 8 * 1, true, false, false, false}},
        // blinking light red on black
        {__LINE__, 0x8C, ColourDepth::sixteen, {12, false, true, false, false}},
        // black on black: nothing to see, in light gray on black
        {__LINE__, 0x00, ColourDepth::sixteen, {7, false, false, false, true}},
        {__LINE__, 0x08, ColourDepth::sixteen, {8, false, false, false, false}},
        {__LINE__, 0x08, ColourDepth::eight, {7, false, false, false, false}},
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
    EXPECT_EQ(pair_count(ColourDepth::eight), 63);
    EXPECT_EQ(pair_count(ColourDepth::none), 0);
}

}  // namespace
}  // namespace qv
