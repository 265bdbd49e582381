// Every signal whose default action ends the process, sent to the running
// program in a real terminal: it ends with 128 + the signal and leaves the
// terminal as it found it (main screen, cursor shown, echo on, pastes
// unmarked) and no control pipe it made, or, for SIGPIPE and SIGXFSZ, it is
// ignored and the program runs on.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/signal_list.h"
#include "support/temp_path.h"

namespace qv::e2e {
namespace {

struct SignalCase {
    int sig;
    bool ignored;
};

std::vector<SignalCase> terminating_signals()
{
    std::vector<SignalCase> all;
    for (int sig : test::ending_signals())
        all.push_back({sig, false});
    all.push_back({SIGPIPE, true});
    all.push_back({SIGXFSZ, true});
    return all;
}

class EverySignal : public testing::TestWithParam<SignalCase> {};

// The program is the shell's child; the signal goes to it alone. No core
// file is left behind by the signals whose default action dumps one.
TEST_P(EverySignal, EndsWithTheTerminalRestoredOrIsIgnored)
{
    const SignalCase c = GetParam();
    test::TempPath pipe("control");
    TmuxSession t({"sh", "-c", "ulimit -c 0; exec \"$0\" 1", QV7734_BINARY},
                  {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"},
                   {"QV7734_SIM_CONTROL", pipe.path()}});
    auto up = t.wait_for_text("Using LPT Port 1");
    ASSERT_TRUE(up.ok) << up.screen.dump();
    ASSERT_TRUE(std::filesystem::is_fifo(pipe.path()));

    ASSERT_TRUE(t.signal_program(c.sig));
    if (c.ignored) {
        // Still there, and still answering keys.
        t.send_keys({"Right"});
        auto moved = t.wait_for([](const Screen& s) { return s.at(62, 21).bg == light_gray; });
        ASSERT_TRUE(moved.ok) << moved.screen.dump();
        t.send_keys({"Escape"});
    }
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, c.ignored ? 0 : 128 + c.sig);
    EXPECT_FALSE(std::filesystem::exists(pipe.path()));

    EXPECT_TRUE(t.cursor_visible());
    EXPECT_FALSE(t.capture().contains("Using LPT Port"));
    EXPECT_FALSE(t.alternate_screen());
    // Echo is back: what is typed now shows.
    t.send_literal("echoed");
    auto echoed = t.wait_for_text("echoed");
    EXPECT_TRUE(echoed.ok) << echoed.screen.dump();
    // Pastes are no longer marked: a paste echoes without its brackets.
    t.paste("pasted", true);
    auto pasted = t.wait_for_text("pasted");
    EXPECT_TRUE(pasted.ok) << pasted.screen.dump();
    EXPECT_FALSE(pasted.screen.contains("[200~")) << pasted.screen.dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal, testing::ValuesIn(terminating_signals()),
                         [](const testing::TestParamInfo<SignalCase>& p) { return test::signal_name(p.param.sig); });

}  // namespace
}  // namespace qv::e2e
