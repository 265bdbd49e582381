// The bus trace of the running program: written as it runs, a valid VCD at
// any moment, and ended on every way out.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<test::VcdFile> try_parse(const std::string& path, std::string& why)
{
    try {
        return test::parse_vcd(test::read_text(path));
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
}

bool has(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// To the program alone, not to the shell that reports its exit status.
void signal_program(TmuxSession& t, int sig)
{
    ASSERT_TRUE(t.signal_program(sig));
}

TEST(Trace, IsWrittenAsTheProgramRunsAndEndedOnEveryWayOut)
{
    struct Case {
        int line;
        int sig;  // 0: the Esc key
        int status;
    };
    const Case cases[] = {
        {__LINE__, 0, 0},
        {__LINE__, SIGINT, 130},
        {__LINE__, SIGTERM, 143},
        {__LINE__, SIGKILL, 137},  // no way out at all: only the last moments are lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": signal " << c.sig);
        test::TempPath file{"trace.vcd"};
        TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"},
                                              {"QV7734_TONE", "off"},
                                              {"QV7734_SIM", "th=30"},
                                              {"QV7734_TRACE", file.path()},
                                              {"LANG", "C.UTF-8"}});
        auto shown = t.wait_for_text("1Eh");
        ASSERT_TRUE(shown.ok) << shown.screen.dump();

        // While the program runs the file is a whole VCD that keeps growing.
        std::string why;
        auto first = try_parse(file.path(), why);
        for (auto until = Clock::now() + std::chrono::seconds(10); !first && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            first = try_parse(file.path(), why);
        }
        ASSERT_TRUE(first) << why;
        EXPECT_TRUE(first->has("lpt1_part_data"));
        std::optional<test::VcdFile> later;
        for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            later = try_parse(file.path(), why);
            if (later && later->changes.size() > first->changes.size())
                break;
        }
        ASSERT_TRUE(later) << why;
        EXPECT_GT(later->changes.size(), first->changes.size());

        // The file goes on growing as the program runs: a third of a second
        // on, that time's traffic is on disk before the program ends, so
        // only the last moments can be lost.
        std::optional<test::VcdFile> on;
        ASSERT_TRUE(eventually([&] {
            on = try_parse(file.path(), why);
            return on && !on->changes.empty() && on->changes.back().t > later->last_time + 300'000;
        })) << why;
        if (c.sig == 0)
            t.send_keys({"Escape"});
        else
            signal_program(t, c.sig);
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
        EXPECT_EQ(*status, c.status);

        auto end = try_parse(file.path(), why);
        ASSERT_TRUE(end) << why;
        ASSERT_FALSE(end->changes.empty());
        EXPECT_GE(end->changes.size(), on->changes.size());
        EXPECT_GT(end->changes.back().t, later->last_time + 300'000);
        if (c.sig != SIGKILL) {
            EXPECT_GT(end->last_time, end->changes.back().t) << "no closing time stamp";
        }
        auto seen = test::decode_transactions(test::decode_slots(*end, "lpt1"));
        EXPECT_TRUE(has(seen, "opcode AC")) << "no link check";
        EXPECT_TRUE(has(seen, "opcode A1") && has(seen, "read 1E")) << "no TH read of 30";
    }
}

// While a prompt waits for a key the bus is quiet, and what came before it
// is on disk all the same.
TEST(Trace, IsWrittenOutWhileAPromptWaits)
{
    test::TempPath file{"trace.vcd"};
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "adapter"},
                                          {"QV7734_TONE", "off"},
                                          {"QV7734_TRACE", file.path()},
                                          {"LANG", "C.UTF-8"}});
    auto lost = t.wait_for_text("Communication to the QV7734 is off");
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    // Written out within the flush interval while the prompt waits.
    std::string why;
    std::optional<test::VcdFile> waiting;
    std::vector<std::string> seen;
    ASSERT_TRUE(eventually([&] {
        waiting = try_parse(file.path(), why);
        if (!waiting)
            return false;
        seen = test::decode_transactions(test::decode_slots(*waiting, "lpt1"));
        return !seen.empty() && seen.back() == "reset (no answer)" && has(seen, "mode pulses 18");
    })) << why;

    // The failed link check before the prompt is all there: its retry
    // after the mode pulses ends in an unanswered reset.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(has(seen, "mode pulses 18"));
    EXPECT_EQ(seen.back(), "reset (no answer)");
    EXPECT_EQ(seen.size(), 5u) << "one link check: two reads that fail at their reset, each with its closing reset, and the pulses";

    // The quit runs one more link check; nothing before it changes.
    t.send_literal("q");
    ASSERT_TRUE(t.wait_exit().has_value()) << t.capture().dump();
    auto end = try_parse(file.path(), why);
    ASSERT_TRUE(end) << why;
    ASSERT_GT(end->changes.size(), waiting->changes.size());
    const test::VcdChange& last = waiting->changes.back();
    const test::VcdChange& same = end->changes[waiting->changes.size() - 1];
    EXPECT_TRUE(last.t == same.t && last.wire == same.wire && last.level == same.level);
    // And the bus was quiet while the prompt waited: the quit's link check
    // follows the first with nothing between.
    std::vector<std::string> both = seen;
    both.insert(both.end(), seen.begin(), seen.end());
    EXPECT_EQ(test::decode_transactions(test::decode_slots(*end, "lpt1")), both);
}

}  // namespace
}  // namespace qv::e2e
