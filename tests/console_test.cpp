#include <gtest/gtest.h>

#include <string>

#include "machine/console.h"

namespace qv {
namespace {

TEST(Console, WrapsAfterColumn80AndScrollsBelowRow25)
{
    Console c;
    c.gotoxy(79, 25);
    c.textcolor(14);
    c.put("ABC");
    // 'A' at 79,25 and 'B' at 80,25 scrolled up one row with the wrap; 'C' starts the new bottom row.
    EXPECT_EQ(c.at(79, 24).ch, 'A');
    EXPECT_EQ(c.at(80, 24).ch, 'B');
    EXPECT_EQ(c.at(1, 25).ch, 'C');
    EXPECT_EQ(c.at(1, 25).attr, 0x0E);
    EXPECT_EQ(c.x(), 2);
    EXPECT_EQ(c.y(), 25);
}

TEST(Console, LineFeedKeepsColumn)
{
    Console c;
    c.gotoxy(24, 12);
    c.put("\nHi");
    EXPECT_EQ(c.at(24, 13).ch, 'H');
    EXPECT_EQ(c.at(25, 13).ch, 'i');
    EXPECT_EQ(c.at(24, 12).ch, ' ');
}

TEST(Console, LineFeedOnBottomRowScrolls)
{
    Console c;
    c.gotoxy(5, 25);
    c.put("x\ny");
    EXPECT_EQ(c.at(5, 24).ch, 'x');
    EXPECT_EQ(c.at(6, 25).ch, 'y');
}

// The row that scrolling uncovers is blank in the colour in force, not what
// the bottom row held before and not the colour it was written in.
TEST(Console, ScrollingBlanksTheNewBottomRowInTheCurrentColour)
{
    Console c;
    c.textcolor(4);
    c.textbackground(1);
    c.gotoxy(1, 25);
    c.put(std::string(79, '#'));
    c.textcolor(14);
    c.textbackground(2);
    c.gotoxy(5, 25);
    c.put("\n");
    ASSERT_EQ(c.y(), 25);
    for (int x = 1; x <= 80; ++x) {
        SCOPED_TRACE(testing::Message() << "column " << x);
        EXPECT_EQ(c.at(x, 25).ch, ' ');
        EXPECT_EQ(c.at(x, 25).attr, 0x2E);
    }
    EXPECT_EQ(c.at(79, 24).ch, '#');
    EXPECT_EQ(c.at(79, 24).attr, 0x14);
}

TEST(Console, OffScreenGotoxyIsIgnored)
{
    Console c;
    c.gotoxy(10, 10);
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
        c.gotoxy(x, y);
        EXPECT_EQ(c.x(), 10);
        EXPECT_EQ(c.y(), 10);
    }
}

TEST(Console, BackgroundKeepsLowThreeBits)
{
    Console c;
    c.textcolor(15);
    c.textbackground(15);
    EXPECT_EQ(c.attribute(), 0x7F);
    c.textbackground(0);
    EXPECT_EQ(c.attribute(), 0x0F);
    c.textattr(0x9C);
    EXPECT_EQ(c.attribute(), 0x9C);
    c.textcolor(4);
    EXPECT_EQ(c.attribute(), 0x14);  // blink comes only with the colour's bit 7
}

TEST(Console, ArrowsAreGlyphs)
{
    Console c;
    c.put("\x1e\x1f");
    EXPECT_EQ(c.at(1, 1).ch, 0x1E);
    EXPECT_EQ(c.at(2, 1).ch, 0x1F);
}

TEST(Console, ClrscrFillsWithCurrentColours)
{
    Console c;
    c.textcolor(12);
    c.textbackground(1);
    c.put("zz");
    c.clrscr();
    EXPECT_EQ(c.at(1, 1), (Cell{' ', 0x1C}));
    EXPECT_EQ(c.at(80, 25), (Cell{' ', 0x1C}));
    EXPECT_EQ(c.x(), 1);
    EXPECT_EQ(c.y(), 1);
}

}  // namespace
}  // namespace qv
