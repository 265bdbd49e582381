// What detect --help shows as its lines is what detect prints: a script
// written from the help cuts the same third field.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ctl/ctl_process.h"

namespace qv::test {
namespace {

TEST(DetectHelp, ShowsTheLinesDetectPrints)
{
    // The default bench has a part, a port with nothing on it and no port.
    const Ran detected = run_ctl({"detect"});
    ASSERT_EQ(detected.status, 0) << detected.err;
    const std::string help = run_ctl({"detect", "--help"}).out;
    std::istringstream lines(detected.out);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        EXPECT_NE(help.find(line), std::string::npos) << "\"" << line << "\" is not in:\n" << help;
    EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace qv::test
