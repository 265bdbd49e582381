#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "machine/part_bus.h"
#include "machine/ports.h"
#include "machine/sim/adapter.h"
#include "machine/ticks.h"
#include "support/port_slots.h"

namespace qv {
namespace {

using test::lpt1_base;

// A virtual machine with the simulated adapter and part on LPT1.
struct Bench {
    explicit Bench(const SimSettings& s = {}, bool with_part = true) : adapter(vm.clock, s, with_part)
    {
        test::select_lpt1(vm, &adapter);
    }
    // A register as the program reads it, closing reset included.
    int read(int selector)
    {
        const int v = rd_part(selector);
        send_5206(slot_reset);
        return v;
    }
    void command(int opcode)
    {
        write_com(opcode);
        send_5206(slot_reset);
    }
    void wait_ms(unsigned ms) { delay(ms); }
    // The part as it stands now, without touching the bus.
    const PartState& part()
    {
        adapter.part().advance(vm.clock.now_us());
        return adapter.part().state();
    }
    std::string bus() const { return test::describe_bus(vm.ports.accesses(), lpt1_base); }

    VirtualMachine vm;
    SimAdapter adapter;
};

SimSettings settings(double temp, int th = 25, int tl = 18, uint8_t config = 0x02)
{
    SimSettings s;
    s.temp = temp;
    s.th = th;
    s.tl = tl;
    s.config = config;
    return s;
}

TEST(SimPart, PowersUpWithOneConversionAndTheLinkPattern)
{
    Bench b(settings(21.4, 25, 18, 0x02));
    EXPECT_EQ(check_port(), 1);
    EXPECT_EQ(b.read(reg_temp), 21);
    EXPECT_EQ(b.read(reg_th), 25);
    EXPECT_EQ(b.read(reg_tl), 18);
    EXPECT_EQ(b.read(reg_config), cfg_done | cfg_fixed_one | cfg_pol);
}

TEST(SimPart, EveryRegisterRoundTripsAfterItsStoreTime)
{
    struct Case {
        int line;
        int selector;
        int value;
        int reads_back;
    };
    const Case cases[] = {
        {__LINE__, reg_th, 30, 30},
        {__LINE__, reg_th, 0xF6, 0xF6},   // -10 C
        {__LINE__, reg_tl, 0, 0},
        {__LINE__, reg_tl, 0x7D, 0x7D},   // 125 C
        // The fixed bits read as they always do; DONE is the part's own.
        {__LINE__, reg_config, 0x07, 0xC7},
        {__LINE__, reg_config, 0xFF & ~(cfg_thf | cfg_tlf), 0xC7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Bench b;
        const int before = b.read(c.selector);
        wr_part(c.selector, c.value);
        b.wait_ms(5);
        EXPECT_EQ(b.read(c.selector), before) << "a store takes about 10 ms";
        b.wait_ms(10);
        EXPECT_EQ(b.read(c.selector), c.reads_back);
    }
}

TEST(SimPart, ConfigDoneCommandIsAccepted)
{
    Bench b;
    b.command(op_config_done);
    EXPECT_EQ(b.bus(), "reset, opcode AF, reset");
    EXPECT_EQ(check_port(), 1);
}

TEST(SimPart, ConversionsFollowTheBodyAndShowDone)
{
    Bench b(settings(21.0));
    b.adapter.set_ambient(30.0);
    b.wait_ms(600'000);   // long enough for the body to settle
    EXPECT_EQ(b.read(reg_temp), 21) << "no conversion without START";

    b.command(op_start);
    EXPECT_EQ(b.read(reg_config) & cfg_done, 0);
    b.wait_ms(700);
    EXPECT_EQ(b.read(reg_temp), 21);
    b.wait_ms(60);
    EXPECT_EQ(b.read(reg_temp), 30);
    EXPECT_EQ(b.read(reg_config) & cfg_done, cfg_done);

    // Continuous: the next ambient change shows after the next conversions.
    b.adapter.set_ambient(-5.0);
    b.wait_ms(600'000);
    EXPECT_EQ(b.read(reg_temp), 0xFB);

    b.command(op_stop);
    b.adapter.set_ambient(10.0);
    b.wait_ms(600'000);
    EXPECT_EQ(b.read(reg_temp), 0xFB) << "STOP ends continuous conversion";
}

TEST(SimPart, OneShotConvertsOnce)
{
    Bench b(settings(21.0, 25, 18, cfg_oneshot));
    b.adapter.set_ambient(24.0);
    b.wait_ms(600'000);
    b.command(op_start);
    b.wait_ms(800);
    EXPECT_EQ(b.read(reg_temp), 24);
    EXPECT_EQ(b.read(reg_config) & cfg_done, cfg_done);
    b.adapter.set_ambient(10.0);
    b.wait_ms(600'000);
    EXPECT_EQ(b.read(reg_temp), 24);
}

TEST(SimPart, ConversionsAreClampedToTheScale)
{
    struct Case {
        int line;
        double ambient;
        int reads;
    };
    const Case cases[] = {
        {__LINE__, 200.0, 125},
        {__LINE__, -80.0, 0xC9},   // -55
        {__LINE__, 22.5, 23},      // whole degrees, to the nearest
        {__LINE__, -0.4, 0},
        {__LINE__, -1.6, 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Bench b(settings(c.ambient));
        EXPECT_EQ(b.read(reg_temp), c.reads);
    }
}

TEST(SimPart, FlagsLatchAtTheSetPointsAndClearOnlyWhenWrittenZero)
{
    Bench b(settings(21.0, 25, 18, 0));
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), 0);
    b.command(op_start);
    b.adapter.set_ambient(25.0);
    b.wait_ms(300'000);
    b.adapter.set_ambient(21.0);
    b.wait_ms(300'000);
    EXPECT_EQ(b.read(reg_temp), 21);
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), cfg_thf) << "THF stays after the temperature fell";

    b.adapter.set_ambient(18.0);
    b.wait_ms(300'000);
    b.adapter.set_ambient(21.0);
    b.wait_ms(300'000);
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), cfg_thf | cfg_tlf);

    b.command(op_stop);
    b.wait_ms(1000);
    // Written as 1 they stay, written as 0 they clear.
    wr_part(reg_config, cfg_thf | cfg_tlf);
    b.wait_ms(20);
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), cfg_thf | cfg_tlf);
    wr_part(reg_config, cfg_tlf);
    b.wait_ms(20);
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), cfg_tlf);
    wr_part(reg_config, 0);
    b.wait_ms(20);
    EXPECT_EQ(b.read(reg_config) & (cfg_thf | cfg_tlf), 0);
}

TEST(SimPart, ModeTrainSwitchesToThermostatModeAndBack)
{
    Bench b;
    mode();
    EXPECT_TRUE(b.part().thermostat);
    b.vm.ports.clear();
    EXPECT_EQ(rd_part(reg_config), 0);
    EXPECT_EQ(b.bus(), "reset (no answer)");
    // The link check's retry is a train: it brings the part back.
    EXPECT_EQ(check_port(), 1);
    EXPECT_FALSE(b.part().thermostat);
}

TEST(SimPart, AResetInsideATrainStartsTheCountAgain)
{
    Bench b;
    outportb(link().OUT, data_mode);
    for (int i = 0; i < 10; ++i)
        toggle();
    send_5206(slot_reset);
    outportb(link().OUT, data_mode);
    for (int i = 0; i < 10; ++i)
        toggle();
    outportb(link().OUT, data_idle);
    EXPECT_FALSE(b.part().thermostat);
    EXPECT_EQ(check_port(), 1);
}

TEST(SimPart, StartsInThermostatModeWhenAsked)
{
    SimSettings s;
    s.thermostat = true;
    Bench b(s);
    EXPECT_EQ(rd_part(reg_config), 0);
    send_5206(slot_reset);
    b.vm.ports.clear();
    EXPECT_EQ(check_port(), 1);
    EXPECT_EQ(b.bus(), "reset (no answer), reset (no answer), mode pulses 18, reset, opcode AC, read C2, reset");
}

// In thermostat mode the part converts on its own, and with the heater on
// its output it holds the temperature between TL and TH.
TEST(SimPart, ThermostatRegulatesWithTheHeater)
{
    SimSettings s = settings(15.0, 26, 22, cfg_pol);
    s.heater = true;
    Bench b(s);
    mode();
    int lowest = 200, highest = -200;
    for (int i = 0; i < 600; ++i) {   // ten minutes
        b.wait_ms(1000);
        if (i < 120)
            continue;   // warming up
        const int c = signed_temperature(b.part().temp);
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    EXPECT_GE(lowest, 21);
    EXPECT_LE(highest, 27);
    EXPECT_LT(lowest, highest) << "it should cycle, not sit still";
    EXPECT_EQ(b.part().config & (cfg_thf | cfg_tlf), cfg_thf | cfg_tlf);
}

// The heater runs while the output line is low: with POL clear, a part
// that is already too warm switches the heater on.
TEST(SimPart, PolarityDecidesWhenTheHeaterRuns)
{
    struct Case {
        int line;
        uint8_t config;
        int at_least, at_most;
    };
    const Case cases[] = {
        {__LINE__, 0, 40, 125},
        {__LINE__, cfg_pol, 27, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        SimSettings s = settings(27.0, 26, 22, c.config);
        s.heater = true;
        Bench b(s);
        mode();
        b.wait_ms(600'000);
        const int t = signed_temperature(b.part().temp);
        EXPECT_GE(t, c.at_least);
        EXPECT_LE(t, c.at_most);
    }
}

TEST(SimPart, DriftWandersSlowlyAroundTheAmbient)
{
    SimSettings s = settings(20.0);
    s.drift = true;
    Bench b(s);
    const ThermalModel& m = b.adapter.part().thermal();
    double lowest = 100, highest = -100, biggest_step = 0, last = m.ambient_at(0);
    for (uint64_t t = 0; t <= 600'000'000; t += 1'000'000) {
        const double a = m.ambient_at(t);
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
        biggest_step = std::max(biggest_step, std::abs(a - last));
        last = a;
    }
    EXPECT_GE(lowest, 18.0);
    EXPECT_LE(highest, 22.0);
    EXPECT_GT(highest - lowest, 3.5);
    EXPECT_LT(biggest_step, 0.05);
}

TEST(SimPart, RegistersSurviveRemovalAndReinsertion)
{
    Bench b;
    wr_part(reg_th, 40);
    b.wait_ms(20);
    wr_part(reg_tl, 10);
    b.wait_ms(20);
    wr_part(reg_config, cfg_oneshot | cfg_pol);
    b.wait_ms(20);
    b.adapter.remove_part();
    EXPECT_EQ(check_port(), 0);
    b.adapter.insert_part();
    EXPECT_EQ(check_port(), 1);
    EXPECT_EQ(b.read(reg_th), 40);
    EXPECT_EQ(b.read(reg_tl), 10);
    EXPECT_EQ(b.read(reg_config), cfg_done | cfg_fixed_one | cfg_oneshot | cfg_pol);
}

TEST(SimPart, AStoreCutShortByRemovalIsLost)
{
    Bench b;
    wr_part(reg_th, 40);
    b.wait_ms(2);
    b.adapter.remove_part();
    b.wait_ms(20);
    b.adapter.insert_part();
    EXPECT_EQ(b.read(reg_th), 25);
}

TEST(SimPart, PowerUpModeBitWakesThePartInThermostatMode)
{
    Bench b(settings(21.0, 25, 18, cfg_trb));
    EXPECT_FALSE(b.part().thermostat) << "the first power-up follows the settings";
    b.adapter.remove_part();
    b.adapter.insert_part();
    EXPECT_TRUE(b.part().thermostat);
}

TEST(SimPart, RemovalInTheMiddleOfAReadLeavesTheLinePulledUp)
{
    Bench b(settings(21.0));
    ASSERT_EQ(write_com(read_opcodes[reg_temp]), 1);
    char bits[10];
    for (int i = 0; i < 3; ++i)
        send_5206(slot_read);   // 21 = 00010101: bits 0..2 read 1, 0, 1
    b.adapter.remove_part();
    int rest = 0;
    for (int i = 0; i < 5; ++i)
        rest |= send_5206(slot_read) << i;
    EXPECT_EQ(rest, 0x1F);
    EXPECT_EQ(send_5206(slot_reset), 0);
    (void)bits;
}

// The part on its own wires, driven at chosen times: a reset with RST low
// `rst_low_us`, then a read of TH (25 = 00011001) with the clock low
// `clk_low_us` at each bit and each sample taken `sample_us` after the
// edge that asked for it. What it answers, and the bits it gives.
struct TimedRead {
    bool answered;
    int value;
};

TimedRead read_th_with_widths(uint64_t rst_low_us, uint64_t answer_after_us, uint64_t clk_low_us, uint64_t sample_us)
{
    SimPart part(settings(21.0), true, 0);
    uint64_t t = 100;
    part.drive(t, true, true, true);
    part.drive(t += 10, false, true, true);
    part.drive(t += rst_low_us, true, true, true);
    part.advance(t + answer_after_us);
    const bool answered = !part.dq_released();
    t += 20;
    auto bit = [&](bool one) {
        part.drive(t, true, false, one);
        part.advance(t + sample_us);
        const bool wire = part.dq_released() && one;
        part.drive(t += clk_low_us, true, true, one);
        t += 5;
        return wire;
    };
    for (int i = 0; i < 8; ++i)
        bit((read_opcodes[reg_th] >> i) & 1);
    int value = 0;
    for (int i = 0; i < 8; ++i)
        value |= bit(true) << i;
    return {answered, value};
}

// A real part needs its minimum widths, and the simulated one holds them:
// a reset too short is not taken, an answer or a bit sampled before its
// setup time reads high, and a bit written on too short a clock reads 1.
TEST(SimPart, HoldsTheMinimumWidthsOfARealPart)
{
    struct Case {
        int line;
        uint64_t rst_low, answer_after, clk_low, sample;
        bool answered;
        int value;
    };
    const Case cases[] = {
        {__LINE__, 5, 10, 2, 2, true, 25},
        {__LINE__, 20, 30, 5, 4, true, 25},
        {__LINE__, 4, 10, 2, 2, false, 0xFF},   // no transaction: nothing read
        {__LINE__, 5, 9, 2, 2, false, 25},      // the answer sampled early
        {__LINE__, 5, 10, 2, 1, true, 0xFF},    // each bit sampled early
        {__LINE__, 5, 10, 1, 1, true, 0xFF},    // the opcode written on short clocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const TimedRead r = read_th_with_widths(c.rst_low, c.answer_after, c.clk_low, c.sample);
        EXPECT_EQ(r.answered, c.answered);
        EXPECT_EQ(r.value, c.value);
    }
}

// A part put in while a transaction stands open waits for a reset of its own.
TEST(SimPart, InsertedIntoAnOpenTransactionWaitsForAReset)
{
    Bench b(settings(21.0), false);
    ASSERT_EQ(send_5206(slot_reset), 0);   // the reset line is left high
    b.adapter.insert_part();
    write_byte(read_opcodes[reg_th]);
    int bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= send_5206(slot_read) << i;
    EXPECT_EQ(bits, 0xFF) << "it took bits that belonged to no transaction of its own";
    EXPECT_EQ(b.read(reg_th), 25);
}

// With no part, or nothing at all, on the port the link check fails in
// the time its slots are allowed: 4 resets run out; so do the pulses of
// the train when nothing answers at all.
TEST(SimPart, LinkCheckFailsInBoundedTimeWithoutAPart)
{
    const uint64_t tick = us_of_tick(1);
    struct Case {
        int line;
        const char* name;
        bool adapter;
        uint64_t between_looks_us;
        uint64_t at_least_us, at_most_us;
    };
    // On a floating port every slot runs to its deadline, except the mode
    // pulses of a program whose looks came too far apart to be sure of
    // their short handshakes: those end once the line has read high past
    // an adapter's answer.
    const Case cases[] = {
        {__LINE__, "adapter", true, 10, 4 * tick, 8 * tick + 1000},
        {__LINE__, "empty, prompt looks", false, 1, 22 * tick, 44 * tick + 1000},
        {__LINE__, "empty, looks 10 us apart", false, 10, 4 * tick, 8 * tick + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMachine vm;
        vm.ports.set_enabled(false);
        vm.clock.set_tick_read_step(c.between_looks_us);
        SimAdapter adapter(vm.clock, SimSettings{}, false);
        FloatingPort floating;
        test::select_lpt1(vm, c.adapter ? static_cast<PortDevice*>(&adapter) : &floating);
        const uint64_t start = vm.clock.now_us();
        EXPECT_EQ(check_port(), 0);
        const uint64_t took = vm.clock.now_us() - start;
        EXPECT_GE(took, c.at_least_us);
        EXPECT_LE(took, c.at_most_us);
    }
}

TEST(SimPart, RegisterSelectorsOutsideTheirRangesSendNothing)
{
    Bench b;
    EXPECT_EQ(rd_part(4), 0);
    EXPECT_EQ(rd_part(-1), 0);
    wr_part(3, 20);
    wr_part(-1, 20);
    EXPECT_EQ(b.bus(), "");
}

TEST(SimAdapter, StuckStatusLineOverridesTheSlot)
{
    struct Case {
        int line;
        SimAdapter::Stuck stuck;
        int reset, read;
    };
    const Case cases[] = {
        {__LINE__, SimAdapter::Stuck::high, 0, 1},
        {__LINE__, SimAdapter::Stuck::low, 0, 0},
        {__LINE__, SimAdapter::Stuck::off, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Bench b;
        b.adapter.set_stuck(c.stuck);
        EXPECT_EQ(send_5206(slot_reset), c.reset);
        EXPECT_EQ(send_5206(slot_read), c.read);
    }
}

TEST(SimAdapter, NoiseIsRepeatableFromItsSeed)
{
    auto reads = [](uint64_t seed) {
        SimSettings s = settings(21.0);
        s.noise = 0.5;
        s.seed = seed;
        Bench b(s);
        std::vector<int> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(b.read(reg_th));
        return v;
    };
    EXPECT_EQ(reads(7), reads(7));
    EXPECT_NE(reads(7), reads(8));
    const std::vector<int> noisy = reads(7);
    EXPECT_NE(std::count(noisy.begin(), noisy.end(), 25), 8);
}

TEST(SimAdapter, NoiseFlipsReadBits)
{
    SimSettings s = settings(21.0);
    s.noise = 1.0;
    Bench b(s);
    EXPECT_EQ(b.read(reg_temp), 21 ^ 0xFF);
    EXPECT_EQ(b.read(reg_th), 25 ^ 0xFF);
    b.adapter.set_noise(0.0);
    EXPECT_EQ(b.read(reg_th), 25);
}

TEST(SimAdapter, SlotTimesAreShort)
{
    Bench b;
    const uint64_t start = b.vm.clock.now_us();
    EXPECT_EQ(b.read(reg_temp), 21);
    // 18 slots at the virtual clock's 10 us a tick read.
    EXPECT_LT(b.vm.clock.now_us() - start, 500u);
}

// The part's own bus as a trace sees it.
class LineLog final : public PartBusObserver {
public:
    struct Lines {
        uint64_t t;
        bool rst, clk, dq;
    };
    void on_part_bus(uint64_t t, bool rst, bool clk, bool dq) override { lines.push_back({t, rst, clk, dq}); }
    void on_part_mode(uint64_t t, bool thermostat) override { modes.emplace_back(t, thermostat); }
    std::vector<Lines> lines;
    std::vector<std::pair<uint64_t, bool>> modes;
};

TEST(SimAdapter, ReportsThePartsLinesInTimeOrder)
{
    Bench b;
    LineLog log;
    b.adapter.set_observer(&log);
    // Where things stand when it starts: no transaction, communication mode.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(log.lines[0].rst);
    ASSERT_EQ(log.modes.size(), 1u);
    EXPECT_FALSE(log.modes[0].second);
    log.modes.clear();
    EXPECT_EQ(b.read(reg_th), 25);
    ASSERT_FALSE(log.lines.empty());
    for (size_t i = 1; i < log.lines.size(); ++i)
        EXPECT_LE(log.lines[i - 1].t, log.lines[i].t);
    // Every line change is reported no earlier than the port access that
    // caused it could have been seen.
    EXPECT_LE(log.lines.back().t, b.vm.clock.now_us());
    // Clock pulses with the reset line high: 8 opcode bits and 8 data bits.
    int rises = 0;
    for (size_t i = 1; i < log.lines.size(); ++i)
        rises += log.lines[i].rst && log.lines[i].clk && !log.lines[i - 1].clk;
    EXPECT_EQ(rises, 16);
    // Reassemble TH from the data wire at each rising clock after the opcode.
    int value = 0, bit = 0, seen = 0;
    for (size_t i = 1; i < log.lines.size(); ++i) {
        if (log.lines[i].rst && log.lines[i].clk && !log.lines[i - 1].clk && seen++ >= 8)
            value |= log.lines[i - 1].dq << bit++;
    }
    EXPECT_EQ(value, 25);

    mode();
    mode();
    ASSERT_EQ(log.modes.size(), 2u);
    EXPECT_TRUE(log.modes[0].second);
    EXPECT_FALSE(log.modes[1].second);
}

}  // namespace
}  // namespace qv
