// The frames sent to a terminal that takes 24-bit colour.
#include <gtest/gtest.h>

#include <string>

#include "machine/terminal/rgb_frame.h"
#include "support/occurrences.h"

namespace qv {
namespace {

std::string move_mark(int row, int column)
{
    return "<" + std::to_string(row) + "," + std::to_string(column) + ">";
}

TEST(RgbFrame, AWholeScreenIsEveryCellRowByRow)
{
    Console c;
    c.gotoxy(1, 1);
    c.textattr(0x1E);  // yellow on blue
    c.put("\xC9\xCD");  // ╔═
    std::string frame = rgb_frame(c.cells(), {}, move_mark);
    EXPECT_EQ(frame.rfind("<0,0>\x1b[0;38;2;255;255;85;48;2;0;0;170m\u2554\u2550\x1b[0;38;2;170;170;170;48;2;0;0;0m ", 0), 0u)
        << frame.substr(0, 120);
    EXPECT_EQ(test::occurrences(frame, "<"), static_cast<size_t>(Console::height));  // one move a row, none within
    EXPECT_EQ(test::occurrences(frame, "\x1b[0;"), 2u);  // colours only where they change
    EXPECT_TRUE(frame.ends_with("\x1b[0m"));
}

TEST(RgbFrame, OnlyWhatChangedIsSent)
{
    Console before;
    Console after;
    after.gotoxy(10, 5);
    after.textattr(0x7F);  // the highlight
    after.put("AB");
    after.gotoxy(3, 7);
    after.textattr(0x8C);  // blinking light red
    after.put("C");
    EXPECT_EQ(rgb_frame(after.cells(), before.cells(), move_mark),
              "<4,9>\x1b[0;38;2;255;255;255;48;2;170;170;170mAB"
              "<6,2>\x1b[0;5;38;2;255;85;85;48;2;0;0;0mC\x1b[0m");
    EXPECT_EQ(rgb_frame(after.cells(), after.cells(), move_mark), "");
}

}  // namespace
}  // namespace qv
