#include <gtest/gtest.h>

#include <string>

#include "machine/console.h"
#include "support/console_svg.h"

namespace qv {
namespace {

int count(const std::string& s, const std::string& what)
{
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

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
    EXPECT_EQ(count(svg, "<rect"), 2);
    EXPECT_EQ(count(svg, "<text"), 2);
}

}  // namespace
}  // namespace qv
