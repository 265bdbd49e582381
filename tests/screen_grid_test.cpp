/*
 * Checks the test helpers that write console cells out as a text grid and compare a console with
 * such a grid. Each grid row ends in '|', and cells in another colour stand in runs such as
 * {1:ab}, whose id the legend maps to an attribute byte. The tests take a grid there and back,
 * then look at the report for a mismatch, the refusal of malformed grids, the opposite comparison
 * and the search for runs of one attribute. Most work on a corner of two rows by six columns,
 * which keeps the grids short.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/console.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::Legend;
using test::Region;
using test::render_grid;
using test::screen_differs;
using test::screen_matches;

// A small corner of the screen: rows 1-2, columns 1-6.
constexpr Region corner = {.left = 1, .top = 1, .right = 6, .bottom = 2};

// Row 1 holds the characters that have a meaning in the grid notation; row 2 has runs in two
// attributes, the second made of bytes that need a \x escape.
Console sample()
{
    Console c;
    c.gotoxy(1, 1);
    c.put("{a}\\|");
    c.textattr(0x7F);
    c.gotoxy(2, 2);
    c.put("\xC9\xCD");
    c.textattr(0x0E);
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    c.put(std::string("\x00\xFF", 2));
    return c;
}

TEST(ScreenGrid, RenderedGridMatchesItsConsole)
{
    Console c = sample();
    Legend legend = {{1, 0x7F}};
    std::string grid = render_grid(c, legend, corner);
    // The '|' in column 5 needs no escape: a row is closed by the one after its sixth cell.
    EXPECT_EQ(grid, "\\{a\\}\\\\| |\n {1:╔═}{2:\\x00\\xFF} |\n");
    // render_grid adds to the legend it is given: 0x7F keeps id 1, and 0x0E, not yet listed, gets
    // id 2.
    EXPECT_EQ(legend, (Legend{{1, 0x7F}, {2, 0x0E}}));
    EXPECT_TRUE(screen_matches(c, {.grid = grid, .legend = legend, .region = corner}));
    EXPECT_TRUE(screen_matches(c, {.grid = render_grid(c, legend), .legend = legend}));
}

TEST(ScreenGrid, MismatchNamesTheCellAndShowsBothScreens)
{
    Console c = sample();
    c.gotoxy(3, 2);
    c.textattr(0x07);
    c.put("x");
    // The line break right after the opening parenthesis is not counted as a row; the report still
    // places the changed cell in row 2.
    auto result = screen_matches(c, {.grid = R"(
\{a\}\\| |
 {1:╔═}{2:\x00\xFF} |
)",
                                     .legend = {{1, 0x7F}, {2, 0x0E}},
                                     .region = corner});
    ASSERT_FALSE(result);
    std::string msg = result.message();
    EXPECT_NE(msg.find("row 2, column 3: expected '═' (0xCD) in 0x7F, actual 'x' (0x78) in 0x07"), std::string::npos)
        << msg;
    // A differing row is marked '>' and shows the expected cells first, then the actual ones.
    EXPECT_NE(msg.find(">  2  {1:╔═}{2:\\x00\\xFF} |  {1:╔}x{2:\\x00\\xFF} |"), std::string::npos) << msg;
    EXPECT_NE(msg.find("   1 \\{a\\}\\\\| |"), std::string::npos) << "equal rows unmarked\n" << msg;
    EXPECT_NE(msg.find("ready to paste:\n.grid = R\"(\n\\{a\\}\\\\| |\n {1:╔}x{2:\\x00\\xFF} |\n)\""), std::string::npos)
        << msg;
}

TEST(ScreenGrid, MalformedGridsAreRefusedWithTheReason)
{
    struct Case {
        int line;
        const char* grid;
        const char* reason;
    };
    // In "abc|" the '|' comes before column 7 and so counts as a cell, which makes the row 4 wide
    // with column 5 the first one lacking.
    const Case cases[] = {
        {__LINE__, "abc|\nabcdef|\n", "row 1, column 5: row is 4 cells wide"},
        {__LINE__, "abcdef|\nabcdefg|\n", "row 2, column 7: row is wider than 6 cells"},
        {__LINE__, "abcdef\nabcdef|\n", "row 1, column 7: row has no closing '|'"},
        {__LINE__, "abcdef| x\nabcdef|\n", "text after the closing '|'"},
        {__LINE__, "{9:abc}def|\nabcdef|\n", "id 9 is not in the legend"},
        {__LINE__, "{1:ab|\nabcdef|\n", "run is not closed"},
        {__LINE__, "{1:abcdefg}|\nabcdef|\n", "run goes past the end of the row"},
        {__LINE__, "abc}ef|\nabcdef|\n", "'}' outside a run"},
        {__LINE__, "ab\\qdef|\nabcdef|\n", "unknown escape"},
        {__LINE__, "ab€def|\nabcdef|\n", "U+20AC is not a code page 437 glyph"},
        {__LINE__, "abcdef|\n", "expected grid has 1 rows, the region 2"},
    };
    Console c;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "line " << k.line);
        const test::Screen s = {.grid = k.grid, .legend = {{1, 0x0E}}, .region = corner};
        auto result = screen_matches(c, s);
        ASSERT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find(k.reason), std::string::npos) << result.message();
        // Both comparisons fail on a malformed grid, so a typing error cannot pass for a real
        // difference.
        EXPECT_FALSE(screen_differs(c, s)) << "a malformed grid proves nothing";
    }
}

TEST(ScreenGrid, DiffersOnlyWhenTheScreenDoesNotShowTheGrid)
{
    Console c;
    const test::Screen blank = {.grid = "      |\n      |\n", .region = corner};
    EXPECT_FALSE(screen_differs(c, blank));
    c.put("x");
    EXPECT_TRUE(screen_differs(c, blank));
}

TEST(ScreenGrid, AttributeRunsAreMaximalAndInOrder)
{
    Console c;
    c.textattr(0x7F);
    c.gotoxy(79, 3);
    c.put("ab");  // to the end of row 3, wrapping to row 4
    c.gotoxy(5, 1);
    c.put("cde");
    // Each run is column, row, length. Row 1 comes first although it was written last, so the
    // order follows the screen.
    EXPECT_EQ(test::attribute_runs(c, 0x7F),
              (std::vector<test::CellRun>{{5, 1, 3}, {79, 3, 2}}));
}

}  // namespace
}  // namespace qv
