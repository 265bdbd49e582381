// qv7734ctl in an interactive bash on a real terminal, as its users run it:
// a loop of logs that one Ctrl-C ends, and the completion typed with Tab.

#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_path.h"

namespace qv::e2e {
namespace {

// An interactive bash with nothing of the user's, a plain prompt, and the
// companion on its PATH by its own name.
TmuxSession interactive_bash(const TmuxSession::Env& extra = {})
{
    TmuxSession::Env env{{"QV7734_PORTS", "sim"}, {"LANG", "C.UTF-8"}, {"PS1", "$ "}, {"HISTFILE", "/dev/null"}};
    for (const auto& [k, v] : extra)
        env[k] = v;
    const std::string bin = QV7734CTL_BINARY;
    // Through env: tmux gives the window the server's PATH whatever -e says.
    return TmuxSession({"env", "PATH=" + bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin", "bash", "--norc", "--noprofile", "-i"},
                       env);
}

// A shell loop of logs: one Ctrl-C ends the log under way by SIGINT, and
// the shell, seeing that, leaves the loop: no second round.
TEST(CompanionShell, OneCtrlCEndsALoopOfLogs)
{
    TmuxSession t = interactive_bash();
    ASSERT_TRUE(t.wait_for_text("$ ").ok);
    t.send_literal("for i in 1 2 3; do qv7734ctl log --interval 0.1 --count 100 >/dev/null; echo \"rou\"\"nd $i\"; done; echo \"loop\"\" left\"");
    t.send_keys({"Enter"});
    auto logging = t.wait_for_text(" row");
    ASSERT_TRUE(logging.ok) << logging.screen.dump();
    t.send_keys({"C-c"});
    t.send_literal("echo \"after: $?\"");
    t.send_keys({"Enter"});
    auto after = t.wait_for_text("after: 130");
    ASSERT_TRUE(after.ok) << after.screen.dump();
    // What the loop would print is typed apart, so that only its output matches.
    EXPECT_FALSE(after.screen.contains("round")) << after.screen.dump();
    EXPECT_FALSE(after.screen.contains("loop left")) << after.screen.dump();
}

}  // namespace
}  // namespace qv::e2e
