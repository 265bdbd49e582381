#include <gtest/gtest.h>

#include <chrono>

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {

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
TEST(SimBench, LinkCheckFailsInTimeWithoutAPart)
{
    for (const char* ports : {"adapter", "empty"}) {
        SCOPED_TRACE(ports);
        const auto start = std::chrono::steady_clock::now();
        TmuxSession t({QV7734_BINARY, "1"}, bench(ports));
        auto lost = t.wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(6));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(lost.ok) << lost.screen.dump();
        EXPECT_LT(took, std::chrono::milliseconds(3500));
        t.send_literal("q");
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
    }
}

}  // namespace
}  // namespace qv::e2e
