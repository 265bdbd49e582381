// The companion's manual page names every kind of port entry that
// QV7734_PORTS takes, as the program's own message about a bad entry lists
// them: a user who reads only qv7734ctl(1) must find the GPIO lines there.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"

namespace qv::test {
namespace {

std::string environment_section()
{
    std::ifstream in(QV7734CTL_MANUAL);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const size_t start = page.find("\n.SH ENVIRONMENT\n");
    const size_t end = page.find("\n.SH ", start + 1);
    return start == std::string::npos ? "" : page.substr(start, end - start);
}

TEST(Manual, NamesEveryKindOfPortEntry)
{
    const Ran ran = run_ctl({"get"}, {{"QV7734_PORTS", "bogus"}});
    ASSERT_EQ(ran.status, 2);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ran.err, m, std::regex("each ([^;]*);"))) << ran.err;
    // "none, empty, adapter, sim, hw:NAME or gpio:CHIP:DQ:CLK:RST": the words
    // before any ':' are what a user types.
    std::vector<std::string> kinds;
    const std::regex word("(\\w+)(:[\\w:]*)?");
    const std::string list = m[1];
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "or")
            kinds.push_back((*it)[1].str() + (*it)[2].str().substr(0, 1));
    ASSERT_GE(kinds.size(), 6u) << list;

    const std::string env = environment_section();
    const size_t ports = env.find(".B QV7734_PORTS\n");
    ASSERT_NE(ports, std::string::npos);
    const std::string paragraph = env.substr(ports, env.find("\n.TP\n", ports) - ports);
    for (const std::string& k : kinds)
        EXPECT_TRUE(std::regex_search(paragraph, std::regex("\n\\.B[IR]? " + k + "[ \n]")))
            << k << " is not in the manual's QV7734_PORTS:\n" << paragraph;
}

}  // namespace
}  // namespace qv::test
