#include <gtest/gtest.h>

#include <limits>

#include "control/startup.h"
#include "machine/bus_layout.h"
#include "link/deadline.h"
#include "link/slots.h"
#include "machine/ticks.h"
#include "support/port_slots.h"
#include "support/scripted_adapter.h"

namespace qv {
namespace {

using test::lpt1_base;
using test::select_lpt1;

constexpr uint16_t data_port = lpt1_base, status_port = lpt1_base + 1, control_port = lpt1_base + 2;

// The status line of a port held at one level, or pulled low at the strobe
// and released at a chosen status read. Too many reads mean a wait that
// would never end: that fails the test instead of hanging it.
class LineDevice final : public PortDevice {
public:
    enum class Line { high, low, release_at_read };
    explicit LineDevice(Line line, long release_at = -1) : line_(line), release_at_(release_at) {}

    uint8_t read(PortReg reg) override
    {
        if (reg != PortReg::status)
            return 0xFF;
        if (++reads_ > max_reads)
            throw std::runtime_error("a wait did not end");
        bool high = line_ == Line::high;
        if (line_ == Line::release_at_read)
            high = reads_since_strobe_++ >= release_at_;
        return high ? 0x7F : 0x6F;
    }
    void write(PortReg reg, uint8_t value) override
    {
        if (reg == PortReg::control && value == control_strobe)
            reads_since_strobe_ = 0;
    }
    long reads_since_strobe() const { return reads_since_strobe_; }

private:
    static constexpr long max_reads = 1'000'000;
    Line line_;
    long release_at_;
    long reads_ = 0;
    long reads_since_strobe_ = 0;
};

struct PortOp {
    bool write;
    uint16_t address;
    uint8_t value;
    friend bool operator==(const PortOp&, const PortOp&) = default;
    friend std::ostream& operator<<(std::ostream& os, const PortOp& o)
    {
        return os << (o.write ? "out " : "in ") << std::hex << o.address << " " << int{o.value};
    }
};

std::vector<PortOp> ops(const VirtualMachine& vm)
{
    std::vector<PortOp> out;
    for (const PortAccess& a : vm.ports.accesses())
        out.push_back(PortOp{a.write, a.address, a.value});
    return out;
}

uint64_t tick_us()
{
    return us_of_tick(1);
}

TEST(Slots, ReadSlotPortOrderOnAnsweringAdapter)
{
    VirtualMachine vm;
    test::ScriptedAdapter adapter;
    select_lpt1(vm, &adapter);
    EXPECT_EQ(send_5206(slot_read), 1);
    const std::vector<PortOp> expected = {
        {true, data_port, 0xFF},    {true, control_port, 4}, {true, control_port, 6},
        {false, status_port, 0x6F}, {true, data_port, 0xFF}, {false, status_port, 0x7F},
        {true, data_port, 0xFE},    {false, status_port, 0x7F},
    };
    EXPECT_EQ(ops(vm), expected);
}

TEST(Slots, AnsweredResetIsJudgedByItsWaits)
{
    VirtualMachine vm;
    test::ScriptedAdapter adapter;
    select_lpt1(vm, &adapter);
    vm.clock.set_ticks(500);
    const uint64_t reads_before = vm.clock.tick_reads();
    EXPECT_EQ(send_5206(slot_reset), 1);
    EXPECT_EQ(link().M, 501u);
    // The start only: the waits ended on the line, and that is the verdict.
    EXPECT_EQ(vm.clock.tick_reads() - reads_before, 1u);
    const std::vector<PortOp> expected = {
        {true, data_port, 0xFD},    {true, control_port, 4}, {true, control_port, 6},
        {false, status_port, 0x6F}, {true, data_port, 0xFF}, {false, status_port, 0x7F},
    };
    EXPECT_EQ(ops(vm), expected);
}

struct StuckCase {
    int line;
    const char* name;
    LineDevice::Line level;
    int command;
    int result;
    bool first_wait_runs_out;
};

std::ostream& operator<<(std::ostream& os, const StuckCase& c)
{
    return os << c.name;
}

class StuckLine : public testing::TestWithParam<StuckCase> {};

TEST_P(StuckLine, WaitsRunToTheDeadline)
{
    const StuckCase& c = GetParam();
    VirtualMachine vm;
    LineDevice dev(c.level);
    select_lpt1(vm, &dev);
    vm.clock.set_ticks(1000);
    const uint64_t start = vm.clock.now_us();
    EXPECT_EQ(send_5206(c.command), c.result);
    const uint64_t took = vm.clock.now_us() - start;
    EXPECT_GE(took, tick_us());
    EXPECT_LE(took, 2 * tick_us() + 20);

    // Which wait ran out: count the status reads on each side of the data
    // write that follows the strobe.
    int before = 0, after = 0;
    bool strobed = false, between = false;
    for (const PortAccess& a : vm.ports.accesses()) {
        if (a.write && a.address == control_port && a.value == control_strobe)
            strobed = true;
        else if (a.write && a.address == data_port && strobed)
            between = true;
        else if (!a.write && a.address == status_port)
            (between ? after : before) += 1;
    }
    if (c.first_wait_runs_out) {
        EXPECT_GT(before, 100);
        EXPECT_EQ(after, c.command == slot_reset ? 1 : 2);   // a bit slot samples once more
    } else {
        EXPECT_EQ(before, 1);
        EXPECT_GT(after, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckLine,
    testing::Values(StuckCase{__LINE__, "reset_high", LineDevice::Line::high, slot_reset, 0, true},
                    StuckCase{__LINE__, "reset_low", LineDevice::Line::low, slot_reset, 0, false},
                    StuckCase{__LINE__, "read_low", LineDevice::Line::low, slot_read, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A read slot on a line stuck high: while the looks come closer together
// than a bit slot's handshake lasts, nothing was missed and the wait runs
// to the deadline, as on any slot; looks further apart may have missed
// one, and the slot ends once the line has read high for longer than an
// adapter takes to answer. The bit reads 1 either way.
TEST(Slots, ReadSlotOnALineStuckHighEndsByHowCloseItsLooksCame)
{
    struct Case {
        int line;
        uint64_t between_looks_us;   // each pass reads the count, which takes this long
        bool runs_to_the_deadline;
    };
    const Case cases[] = {
        {__LINE__, 1, true},
        {__LINE__, 2, true},
        {__LINE__, 3, false},
        {__LINE__, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        VirtualMachine vm;
        vm.ports.set_enabled(false);
        vm.clock.set_tick_read_step(c.between_looks_us);
        LineDevice dev(LineDevice::Line::high);
        select_lpt1(vm, &dev);
        vm.clock.set_ticks(1000);
        const uint64_t start = vm.clock.now_us();
        EXPECT_EQ(send_5206(slot_read), 1);
        const uint64_t took = vm.clock.now_us() - start;
        if (c.runs_to_the_deadline) {
            EXPECT_GE(took, tick_us());
        } else {
            EXPECT_LE(took, 10 + 2 * c.between_looks_us);
        }
    }
}

// Deadlines across the carry into the high half of the count and across
// midnight: a slot that nothing answers still ends after one to two ticks.
TEST(Slots, TimeOutLastsOneToTwoTicksWhereverTheCountStands)
{
    struct Case {
        int line;
        uint32_t count;
    };
    const Case cases[] = {
        {__LINE__, 0},
        {__LINE__, 1000},
        {__LINE__, 65'534},
        {__LINE__, 65'535},
        {__LINE__, ticks_per_day - 2},
        {__LINE__, ticks_per_day - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": count " << c.count);
        VirtualMachine vm;
        LineDevice dev(LineDevice::Line::high);
        select_lpt1(vm, &dev);
        // Start half a tick in, so that the wait lasts one and a half ticks.
        vm.clock.set_ticks(c.count);
        vm.clock.advance(tick_us() / 2);
        const uint64_t start = vm.clock.now_us();
        EXPECT_EQ(send_5206(slot_reset), 0);
        EXPECT_EQ(link().M, c.count + 1);
        const uint64_t took = vm.clock.now_us() - start;
        EXPECT_GE(took, tick_us() / 2 + tick_us() - 30);
        EXPECT_LE(took, tick_us() / 2 + tick_us() + 30);
    }
}

TEST(Deadline, ComparesAllThirtyTwoBitsAndUnwrapsMidnight)
{
    struct Case {
        int line;
        uint32_t count, deadline;
        bool passed;
    };
    const Case cases[] = {
        {__LINE__, 65'535, 65'536, false},
        {__LINE__, 65'536, 65'536, false},
        {__LINE__, 65'537, 65'536, true},
        {__LINE__, 0, 65'536, true},                         // set back: end, do not hang
        {__LINE__, ticks_per_day - 1, ticks_per_day, false}, // started in the last tick
        {__LINE__, 0, ticks_per_day, false},
        {__LINE__, 1, ticks_per_day, true},
        {__LINE__, ticks_per_day - 1, ticks_per_day - 1, false},
        {__LINE__, 0, ticks_per_day - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(deadline_passed(c.count, c.deadline), c.passed);
    }
}

// The verdict is the waits': a reset whose line comes back on the last
// status read before the wait would have run out is answered, even if the
// count passes M on the way out. Where that read falls is found from a run
// that never ends the wait.
TEST(Slots, ResetAnsweredOnTheLastLookCountsAsAnswered)
{
    long last_read = 0;
    {
        VirtualMachine vm;
        LineDevice dev(LineDevice::Line::release_at_read, std::numeric_limits<long>::max());
        select_lpt1(vm, &dev);
        vm.clock.set_ticks(2000);
        ASSERT_EQ(send_5206(slot_reset), 0);
        last_read = dev.reads_since_strobe() - 1;
    }
    struct Case {
        int line;
        long release_at;
        int result;
    };
    const Case cases[] = {
        {__LINE__, last_read - 1, 1},
        {__LINE__, last_read, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        VirtualMachine vm;
        LineDevice dev(LineDevice::Line::release_at_read, c.release_at);
        select_lpt1(vm, &dev);
        vm.clock.set_ticks(2000);
        EXPECT_EQ(send_5206(slot_reset), c.result);
        EXPECT_EQ(dev.reads_since_strobe(), c.release_at + 1);   // the wait ended on the line
    }
}

// A wait whose line is not expected to move sleeps between its looks: on
// a line stuck high past the take window (nothing on the port) it looks
// only at each change of the tick count; on one held low past the longest
// handshake (an adapter whose reset nothing answers) each sleep is twice
// the one before, none past a change of the count. Inside the window the
// looks come as fast as ever; the deadline ends the wait where it always
// did, and the lines are driven as always.
TEST(Slots, AWaitPastItsWindowSleepsUntilItsNextLook)
{
    struct Case {
        int line;
        const char* name;
        LineDevice::Line level;
        uint64_t window_us;   // the looks come as fast as ever until then
        size_t sleeps;        // how many looks came after a sleep
    };
    const Case cases[] = {
        // At the two changes of the count.
        {__LINE__, "nothing takes the reset", LineDevice::Line::high, 1000, 2},
        // After 0.4, 0.8, 1.6, 3.2, 6.4, 12.8 ms, at the first change of
        // the count (27.5 ms), after 25.6 and 54.9 ms, and at the second.
        {__LINE__, "nothing releases it", LineDevice::Line::low, longest_handshake_us, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.name);
        VirtualMachine vm;
        LineDevice dev(c.level);
        select_lpt1(vm, &dev);
        vm.clock.set_ticks(1000);
        vm.clock.advance(tick_us() / 2);
        const uint64_t start = vm.clock.now_us();
        EXPECT_EQ(send_5206(slot_reset), 0);
        const uint64_t took = vm.clock.now_us() - start;
        EXPECT_GE(took, tick_us() / 2 + tick_us() - 30) << "the deadline is where it was";
        EXPECT_LE(took, tick_us() / 2 + tick_us() + 30);

        std::vector<uint64_t> looks;
        std::vector<PortOp> writes;
        for (const PortAccess& a : vm.ports.accesses()) {
            if (!a.write && a.address == status_port)
                looks.push_back(a.t_us - start);
            else if (a.write)
                writes.push_back({true, a.address, a.value});
        }
        const std::vector<PortOp> drove = {
            {true, data_port, 0xFD}, {true, control_port, 4}, {true, control_port, 6}, {true, data_port, 0xFF}};
        EXPECT_EQ(writes, drove);
        size_t slept = 0;
        for (size_t i = 1; i < looks.size(); ++i) {
            const uint64_t gap = looks[i] - looks[i - 1];
            if (looks[i - 1] < c.window_us) {
                EXPECT_LE(gap, 30u) << "look " << i << " inside the window";
            }
            if (gap <= 30)
                continue;
            ++slept;
            // The slot began half a tick in: the count changes half a tick
            // after it, and every tick from then on.
            const uint64_t into_tick = (looks[i] + tick_us() / 2) % tick_us();
            const bool at_a_change = into_tick <= 30 || into_tick >= tick_us() - 30;
            if (c.level == LineDevice::Line::high || i + 1 == looks.size()) {
                EXPECT_TRUE(at_a_change) << "look " << i << " at " << looks[i];
            }
        }
        EXPECT_EQ(slept, c.sleeps);
        EXPECT_LE(looks.size(), c.window_us / 10 + c.sleeps + 10) << "not a spin";
    }
}

TEST(Slots, ModeTrainIsEighteenStrobesUnderD7Low)
{
    VirtualMachine vm;
    test::ScriptedAdapter adapter;
    select_lpt1(vm, &adapter);
    mode();
    std::vector<uint8_t> data_writes, control_writes;
    for (const PortAccess& a : vm.ports.accesses()) {
        if (a.write && a.address == data_port)
            data_writes.push_back(a.value);
        if (a.write && a.address == control_port)
            control_writes.push_back(a.value);
    }
    EXPECT_EQ(data_writes, (std::vector<uint8_t>{0x7F, 0xFF}));
    std::vector<uint8_t> strobes;
    for (int i = 0; i < mode_train_pulses; ++i) {
        strobes.push_back(4);
        strobes.push_back(6);
    }
    EXPECT_EQ(control_writes, strobes);
    EXPECT_EQ(adapter.mode_pulses, 18);
    EXPECT_EQ(test::describe_bus(vm.ports.accesses(), lpt1_base), "mode pulses 18");
}

}  // namespace
}  // namespace qv
