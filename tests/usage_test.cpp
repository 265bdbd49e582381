// qv7734 --help names every variable the manual page's ENVIRONMENT section
// describes: a user who reads only --help must learn that they exist.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "control/usage.h"
#include "support/text_file.h"

namespace qv {
namespace {

TEST(Usage, NamesEveryVariableOfTheManual)
{
    const std::string page = test::read_text(QV7734_MANUAL);
    const size_t start = page.find("\n.SH ENVIRONMENT\n");
    ASSERT_NE(start, std::string::npos);
    const std::string env = page.substr(start, page.find("\n.SH ", start + 1) - start);
    const std::string help = usage_text("", "");
    int named = 0;
    const std::regex variable("\n\\.TP\n\\.BI? ([A-Z][A-Z0-9_]+)");
    for (auto it = std::sregex_iterator(env.begin(), env.end(), variable); it != std::sregex_iterator(); ++it, ++named)
        EXPECT_NE(help.find("  " + (*it)[1].str() + " "), std::string::npos) << (*it)[1] << " is not in --help";
    EXPECT_GE(named, 5) << env;
}

}  // namespace
}  // namespace qv
