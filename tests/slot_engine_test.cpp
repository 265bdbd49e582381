// The slot engine on wires that record when each change reached them, by
// the clock: on real wires (GPIO lines) every interval of a slot lasts at
// least its planned time even when the program looks late; a simulated part
// is told the planned times, and a late look costs the slot nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/bus_layout.h"
#include "machine/part_bus.h"
#include "machine/slot_engine.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

struct Event {
    uint64_t at_us;   // the clock when it reached the wires
    bool rst, clk, dq;
    bool sample;      // a read of DQ rather than a change
};

// Wires whose every call takes `call_us` (a set `set_late_us` more, as on
// a USB bridge or a preempted call); a change reaches the line, and a read
// takes the line, as the call returns.
class RecordedWires final : public PartWires {
public:
    RecordedWires(VirtualClock& clock, bool real, uint64_t call_us = 0, uint64_t set_late_us = 0)
        : clock_(clock), real_(real), call_us_(call_us), set_late_us_(set_late_us)
    {
    }
    void drive(uint64_t, bool rst, bool clk, bool dq) override
    {
        clock_.advance(call_us_ + set_late_us_);
        events.push_back({clock_.now_us(), rst, clk, dq, false});
    }
    bool dq(uint64_t) override
    {
        clock_.advance(call_us_);
        events.push_back({clock_.now_us(), false, false, false, true});
        return answer;
    }
    bool real_time() const override { return real_; }

    std::vector<Event> events;
    bool answer = false;   // the part holds DQ low: it answers a reset

private:
    VirtualClock& clock_;
    bool real_;
    uint64_t call_us_, set_late_us_;
};

// One slot of the kind on the data lines, strobed now; the program's first
// look at the status line comes `late_us` after the strobe, then it looks
// every microsecond until the slot is done.
void strobe_slot(VirtualClock& clock, SlotEngine& engine, uint8_t data, uint64_t late_us = 0)
{
    engine.write(PortReg::data, data);
    engine.write(PortReg::control, control_rest);
    engine.write(PortReg::control, control_strobe);
    clock.advance(late_us);
    for (int i = 0; i < 200 && !(engine.read(PortReg::status) & status_line); ++i)
        clock.advance(1);
    if (data != data_reset)
        engine.write(PortReg::data, data_write0);
}

// A reset slot strobed at 0 (RST low since the lines were taken), its first
// look `late_us` after the strobe.
std::vector<Event> reset_slot(bool real, uint64_t late_us)
{
    VirtualClock clock;
    RecordedWires wires(clock, real);
    SlotEngine engine(clock, wires);
    strobe_slot(clock, engine, data_reset, late_us);
    return wires.events;
}

TEST(SlotEngine, OnRealWiresALateStepPushesTheRestOfItsSlotBack)
{
    // Planned: RST low at 0, high at 5, DQ sampled at 15, done at 20.
    const std::vector<Event> events = reset_slot(true, 12);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at_us, 12u) << "RST rises at the first look, 7 us late";
    EXPECT_TRUE(events[0].rst);
    EXPECT_TRUE(events[1].sample);
    EXPECT_GE(events[1].at_us - events[0].at_us, 10u) << "the part still has its 10 us to answer";
}

TEST(SlotEngine, ASimulatedPartIsToldThePlannedTimes)
{
    const std::vector<Event> late = reset_slot(false, 12);
    ASSERT_EQ(late.size(), 3u);
    EXPECT_EQ(late[1].at_us, 12u);
    EXPECT_EQ(late[2].at_us, 15u) << "the sample keeps its planned time";
    const std::vector<Event> on_time = reset_slot(true, 0);
    ASSERT_EQ(on_time.size(), 2u);
    EXPECT_EQ(on_time[0].at_us, 5u);
    EXPECT_EQ(on_time[1].at_us, 16u) << "looks in time: real wires keep the planned times, each from the "
                                        "microsecond after the call that began it";
}

// The shortest of each interval the part needs, over a reset, a write-0
// slot, a read slot and a second reset, on real wires whose calls take
// time: each lasts at least as planned, timed from the call that began it.
TEST(SlotEngine, OnRealWiresEveryIntervalLastsAsPlannedWhateverACallCosts)
{
    struct Case {
        int line;
        uint64_t call_us, set_late_us;
    };
    const Case cases[] = {
        {__LINE__, 0, 0}, {__LINE__, 1, 0}, {__LINE__, 5, 0}, {__LINE__, 1, 10}, {__LINE__, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": a call " << c.call_us << " us, a set "
                                        << c.set_late_us << " us later");
        VirtualClock clock;
        RecordedWires wires(clock, true, c.call_us, c.set_late_us);
        wires.answer = true;   // nothing pulls DQ: the slots run their whole length
        SlotEngine engine(clock, wires);
        for (uint8_t data : {data_reset, data_write0, data_idle, data_reset})
            strobe_slot(clock, engine, data);

        uint64_t rst_low = UINT64_MAX, clk_low = UINT64_MAX, answer = UINT64_MAX, bit = UINT64_MAX;
        uint64_t rst_fell = 0, rst_rose = 0, clk_fell = 0;
        bool rst = false, clk = true, rst_seen_low = false;
        for (const Event& e : wires.events) {
            if (e.sample) {
                (rst_rose > clk_fell ? answer : bit) =
                    std::min(rst_rose > clk_fell ? answer : bit, e.at_us - std::max(rst_rose, clk_fell));
                continue;
            }
            if (e.rst != rst) {
                if (e.rst && rst_seen_low)
                    rst_low = std::min(rst_low, e.at_us - rst_fell);
                (e.rst ? rst_rose : rst_fell) = e.at_us;
                rst_seen_low = rst_seen_low || !e.rst;
            }
            if (e.clk != clk) {
                if (e.clk)
                    clk_low = std::min(clk_low, e.at_us - clk_fell);
                else
                    clk_fell = e.at_us;
            }
            rst = e.rst;
            clk = e.clk;
        }
        EXPECT_GE(rst_low, 5u);
        EXPECT_GE(answer, 10u);
        EXPECT_GE(clk_low, 2u);
        EXPECT_GE(bit, 2u);
        EXPECT_NE(rst_low, UINT64_MAX);
        EXPECT_NE(clk_low, UINT64_MAX);
        EXPECT_NE(bit, UINT64_MAX);
    }
}

// What a trace hears of real wires: each change at the clock read after
// its call, and the data wire only where a slot samples it anyway.
class LineLog final : public PartBusObserver {
public:
    void on_part_bus(uint64_t t, bool rst, bool clk, bool dq) override { lines.push_back({t, rst, clk, dq, false}); }
    void on_part_mode(uint64_t, bool) override {}
    std::vector<Event> lines;
};

TEST(SlotEngine, ATraceOfRealWiresShowsWhenTheyChangedAndReadsNothingMore)
{
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        VirtualClock clock;
        RecordedWires wires(clock, true, 5);
        SlotEngine engine(clock, wires);
        LineLog log;
        if (traced) {
            engine.set_observer(&log);
            wires.events.clear();
            log.lines.clear();
        }
        for (uint8_t data : {data_reset, data_write0, data_idle})
            strobe_slot(clock, engine, data);
        int samples = 0;
        for (const Event& e : wires.events)
            samples += e.sample;
        EXPECT_EQ(samples, 3) << "the reset's answer and the two bits, nothing read for the trace";
        if (!traced)
            continue;
        // Every change the wires saw is in the trace at the time it reached them.
        auto clock_and_reset_changes = [](const std::vector<Event>& events) {
            std::vector<uint64_t> at;
            bool rst = false, clk = true;
            for (const Event& e : events) {
                if (e.sample)
                    continue;
                if (e.rst != rst || e.clk != clk)
                    at.push_back(e.at_us);
                rst = e.rst;
                clk = e.clk;
            }
            return at;
        };
        const std::vector<uint64_t> changes = clock_and_reset_changes(wires.events);
        EXPECT_EQ(clock_and_reset_changes(log.lines), changes);
        EXPECT_EQ(changes.size(), 5u) << "RST up, then CLK down and up twice";
    }
}

}  // namespace
}  // namespace qv
