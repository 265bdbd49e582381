// qv7734ctl on a terminal: the log's one-line live status on standard
// error, gone again when the log ends.

#include <gtest/gtest.h>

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
    EXPECT_TRUE(live.screen.contains(" rows  ")) << live.screen.dump();
    const std::optional<int> status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
    const Screen after = t.capture();
    EXPECT_FALSE(after.contains("rows")) << after.dump();   // the status line is cleared on the way out
}

}  // namespace
}  // namespace qv::e2e
