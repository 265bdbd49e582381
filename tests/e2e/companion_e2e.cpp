// qv7734ctl on a terminal: the log's one-line live status on standard
// error, gone again when the log ends; rows above it; the terminal's modes
// left as they were.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_path.h"

namespace qv::e2e {
namespace {

TEST(Companion, LogShowsALiveStatusOnATerminal)
{
    test::TempPath log("log.csv");
    TmuxSession t({QV7734CTL_BINARY, "log", "--interval", "0.1", "--count", "15", "--output", log.path()},
                  {{"QV7734_PORTS", "sim"}, {"LANG", "C.UTF-8"}});
    auto live = t.wait_for_text("LPT1 21 °C  TH 25  TL 18  ");
    ASSERT_TRUE(live.ok) << live.screen.dump();
    EXPECT_TRUE(live.screen.contains(" row  ") || live.screen.contains(" rows  ")) << live.screen.dump();
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
    const Screen after = t.capture();
    EXPECT_FALSE(after.contains(" row")) << after.dump();   // the status line is cleared on the way out
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

// Rows and the status on one terminal: every row on a line of its own, the
// status line under the last one.
TEST(Companion, RowsOnTheTerminalStayWholeUnderTheStatus)
{
    TmuxSession t({QV7734CTL_BINARY, "log", "--interval", "0.1", "--count", "8"}, {{"QV7734_PORTS", "sim"}, {"LANG", "C.UTF-8"}});
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    const Screen s = t.capture();
    EXPECT_TRUE(s.row_text(1).starts_with("time,elapsed_s,port,status,")) << s.dump();   // 88 columns: two rows
    for (int y = 3; y <= 10; ++y)
        EXPECT_TRUE(s.row_text(y).starts_with("20")) << s.dump();   // a whole row, from its time on
    EXPECT_FALSE(s.contains(" row")) << s.dump();
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

// The terminal's modes are the same after the companion as before it: it
// has no terminal of its own.
TEST(Companion, LeavesTheTerminalModesAlone)
{
    test::TempPath dir("before");
    const std::string before = dir.path(), after = dir.dir() + "/after";
    const std::string script = "stty -g > '" + before + "'; '" + std::string(QV7734CTL_BINARY) +
                               "' get > /dev/null; '" + std::string(QV7734CTL_BINARY) +
                               "' log --count 2 --interval 0.1 > /dev/null; stty -g > '" + after + "'; echo done";
    TmuxSession t({"/bin/sh", "-c", script}, {{"QV7734_PORTS", "sim"}, {"LANG", "C.UTF-8"}});
    auto finished = t.wait_for_text("done");
    ASSERT_TRUE(finished.ok) << finished.screen.dump();
    std::ifstream a(before), b(after);
    std::string modes_before, modes_after;
    std::getline(a, modes_before);
    std::getline(b, modes_after);
    EXPECT_FALSE(modes_before.empty());
    EXPECT_EQ(modes_before, modes_after);
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

// The status of several ports at 80 columns: one row that is rewritten in
// place, never wrapped onto the next (which \r cannot reach, so every update
// would leave a row behind), with the count still in it; gone at the end.
TEST(Companion, TheStatusOfSeveralPortsStaysOneRow)
{
    test::TempPath log("log.csv");
    TmuxSession t({QV7734CTL_BINARY, "--port", "all", "log", "--interval", "0.1", "--count", "20", "--output", log.path()},
                  {{"QV7734_PORTS", "sim,sim,sim"}, {"LANG", "C.UTF-8"}}, 80, 24);
    auto live = t.wait_for_text("30 rows  ");
    ASSERT_TRUE(live.ok) << live.screen.dump();
    int rows = 0;
    for (int y = 1; y <= 24; ++y)
        rows += live.screen.row_text(y).find("LPT") != std::string::npos ? 1 : 0;
    EXPECT_EQ(rows, 1) << live.screen.dump();
    EXPECT_TRUE(live.screen.contains("LPT3 21 °C")) << live.screen.dump();
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
    const Screen after = t.capture();
    EXPECT_FALSE(after.contains("LPT")) << after.dump();
}

}  // namespace
}  // namespace qv::e2e
