// The slot engine on wires that record when each change reached them, by
// the clock: on real wires (GPIO lines) every interval of a slot lasts at
// least its planned time even when the program looks late; a simulated part
// is told the planned times, and a late look costs the slot nothing.

#include <gtest/gtest.h>

#include <vector>

#include "machine/bus_layout.h"
#include "machine/slot_engine.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

struct Event {
    uint64_t at_us;   // the clock when it reached the wires
    bool rst, clk, dq;
    bool sample;      // a read of DQ rather than a change
};

class RecordedWires final : public PartWires {
public:
    RecordedWires(Clock& clock, bool real) : clock_(clock), real_(real) {}
    void drive(uint64_t, bool rst, bool clk, bool dq) override
    {
        events.push_back({clock_.now_us(), rst, clk, dq, false});
    }
    bool dq(uint64_t) override
    {
        events.push_back({clock_.now_us(), false, false, false, true});
        return answer;
    }
    bool real_time() const override { return real_; }

    std::vector<Event> events;
    bool answer = false;   // the part holds DQ low: it answers a reset

private:
    Clock& clock_;
    bool real_;
};

// A reset slot strobed at 0 whose first look at the status line comes
// `late_us` after the strobe, then looks every microsecond until the slot is done.
std::vector<Event> reset_slot(bool real, uint64_t late_us)
{
    VirtualClock clock;
    RecordedWires wires(clock, real);
    SlotEngine engine(clock, wires);
    engine.write(PortReg::data, data_reset);
    engine.write(PortReg::control, control_rest);
    engine.write(PortReg::control, control_strobe);
    clock.advance(late_us);
    for (int i = 0; i < 200 && !(engine.read(PortReg::status) & status_line); ++i)
        clock.advance(1);
    return wires.events;
}

TEST(SlotEngine, OnRealWiresALateStepPushesTheRestOfItsSlotBack)
{
    // Planned: RST low at 0, high at 5, DQ sampled at 15, done at 20.
    const std::vector<Event> events = reset_slot(true, 12);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].at_us, 0u);
    EXPECT_FALSE(events[0].rst);
    EXPECT_EQ(events[1].at_us, 12u) << "RST rises at the first look, 7 us late";
    EXPECT_TRUE(events[1].rst);
    EXPECT_TRUE(events[2].sample);
    EXPECT_GE(events[2].at_us - events[1].at_us, 10u) << "the part still has its 10 us to answer";
}

TEST(SlotEngine, ASimulatedPartIsToldThePlannedTimes)
{
    const std::vector<Event> late = reset_slot(false, 12);
    ASSERT_EQ(late.size(), 3u);
    EXPECT_EQ(late[1].at_us, 12u);
    EXPECT_EQ(late[2].at_us, 15u) << "the sample keeps its planned time";
    const std::vector<Event> on_time = reset_slot(true, 0);
    ASSERT_EQ(on_time.size(), 3u);
    EXPECT_EQ(on_time[1].at_us, 5u);
    EXPECT_EQ(on_time[2].at_us, 15u) << "looks in time: real wires keep the planned times";
}

}  // namespace
}  // namespace qv
