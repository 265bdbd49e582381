#include <gtest/gtest.h>

#include <string>

#include "machine/console.h"
#include "support/console_svg.h"
#include "support/occurrences.h"

namespace qv {
namespace {

TEST(ConsoleSvg, OneRectAndOneTextPerRun)
{
    Console c;
    c.gotoxy(3, 2);
    c.textattr(0x9E);  // yellow on blue, blinking: drawn steady
    c.put("<&>");
    c.textattr(0x1E);
    c.put("\xCD ");
    c.textattr(0x07);
    c.put("ok");

    std::string svg = test::console_svg(c);

    EXPECT_NE(svg.find("<rect x=\"20\" y=\"19\" width=\"50\" height=\"19\" fill=\"#0000AA\"/>"), std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text x=\"20\" y=\"34\" textLength=\"40\" lengthAdjust=\"spacingAndGlyphs\" "
                       "xml:space=\"preserve\" fill=\"#FFFF55\">&lt;&amp;&gt;═</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("fill=\"#AAAAAA\">ok</text>"), std::string::npos) << svg;
    // The black screen is one rect; blank runs draw no text.
    EXPECT_EQ(test::occurrences(svg, "<rect"), 2u);
    EXPECT_EQ(test::occurrences(svg, "<text"), 2u);
}

}  // namespace
}  // namespace qv
