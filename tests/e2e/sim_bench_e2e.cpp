#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/sim_control.h"
#include "support/temp_path.h"

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {

using test::send_command;

TmuxSession::Env bench(const std::string& ports, const std::string& sim = "")
{
    TmuxSession::Env env{{"QV7734_PORTS", ports}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}};
    if (!sim.empty())
        env["QV7734_SIM"] = sim;
    return env;
}

// The four registers on the screen are those the simulated part was given.
TEST(SimBench, ShowsTheRegistersThePartHolds)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench("sim", "temp=23.5,th=30,tl=-5,config=0x03"));
    auto shown = t.wait_for([](const Screen& s) { return s.contains("1Eh") && s.contains("11111011b"); });
    ASSERT_TRUE(shown.ok) << shown.screen.dump();
    const Screen& s = shown.screen;
    EXPECT_TRUE(s.contains("24 °C")) << s.dump();        // the temperature, to the nearest degree
    EXPECT_TRUE(s.contains("18h"));
    EXPECT_TRUE(s.contains("30 °C"));                    // TH
    EXPECT_TRUE(s.contains("00011110b"));
    EXPECT_TRUE(s.contains("-5 °C"));                    // TL
    EXPECT_TRUE(s.contains("11111011b"));
    EXPECT_TRUE(s.contains("* ONESHOT"));
    EXPECT_TRUE(s.contains("* POL"));
    EXPECT_TRUE(s.contains("* DONE"));
    EXPECT_FALSE(s.contains("Communication to the QV7734 is off"));
}

// With no part, or nothing at all, on the port the link check gives up in
// the time its slots allow (at most 2.4 s) and the link-loss prompt shows.
// Each case is a test of its own, so that ctest runs them side by side.
class LinkCheckWithoutAPart : public testing::TestWithParam<const char*> {};

TEST_P(LinkCheckWithoutAPart, FailsInTime)
{
    const auto start = std::chrono::steady_clock::now();
    TmuxSession t({QV7734_BINARY, "1"}, bench(GetParam()));
    auto lost = t.wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(6));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    t.send_literal("q");
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
}

INSTANTIATE_TEST_SUITE_P(SimBench, LinkCheckWithoutAPart, testing::Values("adapter", "empty"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// Pulled out of the running program through the control pipe: the link-loss
// prompt comes up; put back, 'c' carries on with the main screen.
TEST(SimBench, PartPulledAndPutBackThroughTheControlPipe)
{
    test::TempPath control("control");
    TmuxSession::Env env = bench("sim", "th=30,tl=15");
    env["QV7734_SIM_CONTROL"] = control.path();
    TmuxSession t({QV7734_BINARY, "1"}, env);
    auto running = t.wait_for_text("00001111b");
    ASSERT_TRUE(running.ok) << running.screen.dump();

    const auto pulled = std::chrono::steady_clock::now();
    send_command(control.path(), "remove");
    auto lost = t.wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    // A pass of the polling loop, then a failed link check without a part.
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::milliseconds(1500));

    send_command(control.path(), "insert");
    t.send_literal("c");
    auto back = t.wait_for([](const Screen& s) {
        return !s.contains("Communication to the QV7734 is off") && s.contains("00001111b");
    });
    ASSERT_TRUE(back.ok) << back.screen.dump();

    // A status line held low is a lost link too, until it is let go.
    send_command(control.path(), "stuck low");
    lost = t.wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    send_command(control.path(), "stuck off");
    t.send_literal("c");
    back = t.wait_for([](const Screen& s) {
        return !s.contains("Communication to the QV7734 is off") && s.contains("00001111b");
    });
    ASSERT_TRUE(back.ok) << back.screen.dump();

    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
}

}  // namespace
}  // namespace qv::e2e
