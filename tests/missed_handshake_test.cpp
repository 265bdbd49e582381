// A program that is descheduled between a strobe and its look at the line,
// or between two looks, can miss the adapter's handshake. The simulated
// adapter latches its handshake by default, so the bench never depends on
// how fast the program runs; with handshake=strict it releases on time, as
// an adapter without a latch does, and the link must then perform a reset
// that it may have missed again rather than take it for a missing part.
// The absences are injected under the virtual clock.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/startup.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/ports.h"
#include "machine/sim/adapter.h"
#include "machine/ticks.h"
#include "machine/virtual/virtual_machine.h"
#include "support/port_slots.h"
#include "support/run_main.h"

namespace qv {
namespace {

using test::lpt1_base;

constexpr uint16_t status_port = lpt1_base + 1, control_port = lpt1_base + 2;

SimSettings handshake(bool strict)
{
    SimSettings s;
    s.strict_handshake = strict;
    return s;
}

// Makes the program go away for a while after chosen port accesses: the
// virtual clock jumps as the access returns.
class Absences final : public PortObserver {
public:
    // The time to be away after an access, 0 for none.
    using Rule = std::function<uint64_t(bool write, uint16_t address, uint8_t value)>;

    Absences(VirtualMachine& vm, Rule rule) : vm_(vm), rule_(std::move(rule)) { vm_.machine.ports.add_observer(this); }
    ~Absences() override { vm_.machine.ports.remove_observer(this); }
    void on_port(bool write, uint16_t address, uint8_t value) override
    {
        if (write && address == control_port && value == control_strobe)
            ++strobes;
        if (const uint64_t away = rule_(write, address, value)) {
            vm_.clock.advance(away);
            ++absences;
        }
    }
    int strobes = 0;
    int absences = 0;

private:
    VirtualMachine& vm_;
    Rule rule_;
};

bool is_strobe(bool write, uint16_t address, uint8_t value)
{
    return write && address == control_port && value == control_strobe;
}

struct Bench {
    explicit Bench(bool strict, bool with_part = true) : adapter(vm.clock, handshake(strict), with_part)
    {
        vm.clock.set_ticks(1000);
        test::select_lpt1(vm, &adapter);
    }
    std::string bus() const { return test::describe_bus(vm.ports.accesses(), lpt1_base); }
    VirtualMachine vm;
    SimAdapter adapter;
};

TEST(SimAdapter, HandshakeLatchesUntilTheProgramLooks)
{
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "latching");
        VirtualMachine vm;
        SimAdapter adapter(vm.clock, handshake(strict), true);
        adapter.write(PortReg::data, data_reset);
        adapter.write(PortReg::control, control_rest);
        adapter.write(PortReg::control, control_strobe);
        vm.clock.advance(1000);   // the slot is long done when the program looks
        const bool first_low = (adapter.read(PortReg::status) & status_line) == 0;
        const bool second_low = (adapter.read(PortReg::status) & status_line) == 0;
        EXPECT_EQ(first_low, !strict);
        EXPECT_FALSE(second_low);
    }
}

// Away for longer than the whole reset slot, right after the strobe: the
// latching adapter still shows its handshake; on a strict one the reset is
// performed again, and the part is found.
TEST(MissedHandshake, AbsenceAfterTheStrobeIsPerformedAgainNotJudged)
{
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "latching");
        Bench b(strict);
        bool first = true;
        Absences away(b.vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
            if (!is_strobe(w, a, v) || !first)
                return 0;
            first = false;
            return 50;
        });
        EXPECT_EQ(send_5206(slot_reset), 1);
        EXPECT_EQ(away.strobes, strict ? 2 : 1);
    }
}

// Away for longer than the slot's deadline, at a moment in a reset slot:
// the latching adapter answered while the program was away, and the count
// that went past the deadline meanwhile says nothing of the handshake. The
// slot waits on under a fresh deadline rather than being judged, and the
// link check finds the part without sending it the mode train.
TEST(MissedHandshake, DeadlinePassedWhileAwayIsNotJudged)
{
    const uint64_t past_the_deadline = 2 * us_of_tick(1) + 1000;
    struct Case {
        int line;
        const char* name;
        int away_after;   // port accesses of the slot: the data byte, the two strobe writes, looks
    };
    const Case cases[] = {
        {__LINE__, "between the count and the strobe", 1},
        {__LINE__, "after the strobe", 3},
        {__LINE__, "after the look that sees the line low", 4},
        {__LINE__, "after the look that sees it released", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(false);
        int accesses = 0;
        Absences away(b.vm, [&](bool, uint16_t, uint8_t) -> uint64_t {
            return ++accesses == c.away_after ? past_the_deadline : 0;
        });
        EXPECT_EQ(send_5206(slot_reset), 1);
        EXPECT_EQ(away.absences, 1);
        EXPECT_EQ(away.strobes, 1);
    }
    {
        // An empty socket holds the line low: no answer, in the one slot.
        Bench empty(false, false);
        int accesses = 0;
        Absences away(empty.vm, [&](bool, uint16_t, uint8_t) -> uint64_t {
            return ++accesses == 3 ? past_the_deadline : 0;
        });
        EXPECT_EQ(send_5206(slot_reset), 0);
        EXPECT_EQ(away.strobes, 1);
    }

    Bench b(false);
    bool once = true;
    Absences away(b.vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
        const bool first = once && is_strobe(w, a, v);
        once = once && !first;
        return first ? past_the_deadline : 0;
    });
    EXPECT_EQ(check_port(), 1);
    EXPECT_FALSE(b.adapter.part().state().thermostat);
    EXPECT_EQ(b.bus().find("mode pulses"), std::string::npos) << b.bus();
}

// An adapter whose handshake begins a little after the strobe, and a
// program away between its first look (too early to see it) and its
// second (after it ended).
class LateAdapter final : public PortDevice {
public:
    LateAdapter(VirtualClock& clock) : clock_(clock) {}
    uint8_t read(PortReg reg) override
    {
        if (reg != PortReg::status)
            return 0xFF;
        const uint64_t since = clock_.now_us() - strobe_at_;
        const bool low = since >= 5 && since < 25;
        return low ? 0x6F : 0x7F;
    }
    void write(PortReg reg, uint8_t value) override
    {
        if (reg == PortReg::control && value == control_strobe)
            strobe_at_ = clock_.now_us();
    }

private:
    VirtualClock& clock_;
    uint64_t strobe_at_ = 0;
};

TEST(MissedHandshake, AbsenceBetweenTwoLooksIsPerformedAgainNotJudged)
{
    VirtualMachine vm;
    vm.clock.set_ticks(1000);
    LateAdapter late(vm.clock);
    test::select_lpt1(vm, &late);
    int looks_since_strobe = 0;
    bool away_once = true;
    Absences away(vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
        if (is_strobe(w, a, v))
            looks_since_strobe = 0;
        if (w || a != status_port || ++looks_since_strobe != 1 || !away_once)
            return 0;
        away_once = false;
        return 40;
    });
    EXPECT_EQ(send_5206(slot_reset), 1);
    EXPECT_EQ(away.strobes, 2);
}

// A missing part is still found missing, in bounded time. Nothing on the
// port: the line floats high, so every wait may have missed a handshake
// and a reset missed over and over is judged at its last attempt; an
// absence late in a wait, long after any handshake would have begun, costs
// nothing. An empty socket in the adapter: the line is held low, so there
// is nothing to miss.
TEST(MissedHandshake, AMissingPartStillCostsABoundedTime)
{
    const uint64_t tick = us_of_tick(1);
    struct Case {
        int line;
        const char* name;
        bool adapter;
        bool away_after_every_strobe;
        int strobes;
    };
    const Case cases[] = {
        {__LINE__, "nothing on the port, away after every strobe", false, true, 4},
        {__LINE__, "nothing on the port, away late in the wait", false, false, 1},
        {__LINE__, "empty socket, away after every strobe", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMachine vm;
        vm.clock.set_ticks(1000);
        SimAdapter adapter(vm.clock, handshake(true), false);
        FloatingPort floating;
        test::select_lpt1(vm, c.adapter ? static_cast<PortDevice*>(&adapter) : &floating);
        int looks = 0;
        Absences away(vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
            if (is_strobe(w, a, v)) {
                looks = 0;
                return c.away_after_every_strobe ? 50 : 0;
            }
            if (!w && a == status_port && ++looks == 500)
                return c.away_after_every_strobe ? 0 : 5000;
            return 0;
        });
        const uint64_t start = vm.clock.now_us();
        EXPECT_EQ(send_5206(slot_reset), 0);
        EXPECT_EQ(away.strobes, c.strobes);
        EXPECT_LE(vm.clock.now_us() - start, uint64_t(c.strobes) * 2 * tick + 10'000);
    }
}

// An absence at any point of a reset slot, short (longer than the 1 ms
// that marks the program as away) or past the whole deadline: the verdict
// is the one the slot would have had without it. A floating port and a part
// in thermostat mode stay unanswered, in bounded time; an answering part
// is found, on either adapter.
TEST(MissedHandshake, AnAbsenceAnywhereInAResetLeavesItsVerdict)
{
    const uint64_t tick = us_of_tick(1);
    enum class Port : uint8_t { floating, part, thermostat };
    struct Case {
        int line;
        const char* name;
        Port port;
        bool strict;
        int answered;
    };
    const Case cases[] = {
        {__LINE__, "floating port", Port::floating, true, 0},
        {__LINE__, "answering part, latching adapter", Port::part, false, 1},
        {__LINE__, "answering part, strict adapter", Port::part, true, 1},
        {__LINE__, "part in thermostat mode", Port::thermostat, true, 0},
    };
    const uint64_t lengths[] = {5'000, 2 * tick + 1000};

    // One reset on a fresh bench, away for `away` after port access `at`
    // (0: never); the verdict, the strobes and the time it took.
    struct Run {
        int result;
        int strobes;
        long accesses;
        uint64_t took_us;
    };
    auto run = [&](const Case& c, long at, uint64_t away) {
        VirtualMachine vm;
        vm.ports.set_enabled(false);
        vm.clock.set_ticks(1000);
        SimSettings s = handshake(c.strict);
        s.thermostat = c.port == Port::thermostat;
        SimAdapter adapter(vm.clock, s, true);
        FloatingPort floating;
        test::select_lpt1(vm, c.port == Port::floating ? static_cast<PortDevice*>(&floating) : &adapter);
        long accesses = 0;
        Absences absent(vm, [&](bool, uint16_t, uint8_t) -> uint64_t { return ++accesses == at ? away : 0; });
        const uint64_t start = vm.clock.now_us();
        const int result = send_5206(slot_reset);
        return Run{result, absent.strobes, accesses, vm.clock.now_us() - start - (at <= accesses ? away : 0)};
    };

    int wrong = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run quiet = run(c, 0, 0);
        ASSERT_EQ(quiet.result, c.answered);
        // Every access of a short slot; of a long one the first and last
        // hundred and a spread in between.
        std::vector<long> points;
        for (long at = 1; at <= quiet.accesses + 2; ++at)
            if (at <= 100 || at + 100 >= quiet.accesses || at % 97 == 0)
                points.push_back(at);
        for (const uint64_t away : lengths) {
            for (const long at : points) {
                const Run r = run(c, at, away);
                if (r.result != c.answered) {
                    ++wrong;
                    ADD_FAILURE() << "away " << away << " us after access " << at << " of " << quiet.accesses
                                  << ": verdict " << r.result << ", " << r.strobes << " strobes";
                }
                EXPECT_LE(r.strobes, 4) << "away after access " << at;
                // Never more than one deadline an attempt and the three
                // renewals, whatever the absence.
                EXPECT_LE(r.took_us, uint64_t(r.strobes + 3) * 2 * tick + 10'000) << "away after access " << at;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The last attempt of a reset missed three times is judged as it went,
// and a tick that passes while the program is away after the handshake
// ended does not make it unanswered.
TEST(MissedHandshake, TheLastAttemptIsJudgedByItsWaits)
{
    Bench b(true);
    int strobes = 0;
    bool idle_written = false;
    bool away_at_the_end = false;
    Absences away(b.vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
        if (is_strobe(w, a, v)) {
            idle_written = false;
            return ++strobes < 4 ? 50 : 0;
        }
        idle_written = idle_written || (w && a == lpt1_base && v == data_idle);
        const bool released = !w && a == status_port && (v & status_line) && idle_written;
        if (strobes == 4 && released && !away_at_the_end) {
            away_at_the_end = true;
            return 2 * us_of_tick(1) + 1000;
        }
        return 0;
    });
    EXPECT_EQ(send_5206(slot_reset), 1);
    EXPECT_EQ(away.strobes, 4);
    EXPECT_TRUE(away_at_the_end);
}

// The read the verdict opens: on a floating port, an absence right after
// the reset's 0xFF data write leaves the read unanswered, in one slot of
// one deadline.
TEST(MissedHandshake, AnAbsenceAfterAnUnansweredResetCostsOneSlot)
{
    VirtualMachine vm;
    vm.clock.set_ticks(1000);
    FloatingPort floating;
    test::select_lpt1(vm, &floating);
    bool once = true;
    Absences away(vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
        const bool idle = w && a == lpt1_base && v == data_idle && once;
        once = once && !idle;
        return idle ? 5'000 : 0;
    });
    const uint64_t start = vm.clock.now_us();
    int value = -1;
    EXPECT_EQ(read_register(reg_config, &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(away.absences, 1);
    EXPECT_EQ(away.strobes, 1);
    EXPECT_LE(vm.clock.now_us() - start, 2 * us_of_tick(1) + 5'000 + 1'000);
}

// A port whose every access costs what a system call does: the strict
// adapter's 3 us bit slot falls between two looks, and each such slot ends
// once the line has read high past the adapter's take time rather than at
// its deadline, so a register read costs about what it does on the latching
// adapter, and reads right. A 20 us reset handshake is as short as one
// access of 20 us: no program can follow that, and the part is then not
// found, in bounded time.
TEST(MissedHandshake, AnAccessCostDoesNotCostADeadlinePerBit)
{
    struct Case {
        int line;
        uint64_t access_us;
        bool answered_on_strict;
    };
    const Case cases[] = {
        {__LINE__, 0, true},
        {__LINE__, 2, true},
        {__LINE__, 5, true},
        {__LINE__, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.access_us << " us an access");
        uint64_t took[2] = {};
        for (bool strict : {false, true}) {
            SCOPED_TRACE(strict ? "strict" : "latching");
            Bench b(strict);
            b.vm.ports.set_enabled(false);
            Absences cost(b.vm, [&](bool, uint16_t, uint8_t) { return c.access_us; });
            const uint64_t start = b.vm.clock.now_us();
            int values[reg_temp + 1] = {};
            bool answered = true;
            for (int reg = reg_th; reg <= reg_temp; ++reg)
                answered = read_closed(reg, &values[reg]) && answered;
            took[strict] = b.vm.clock.now_us() - start;
            if (strict && !c.answered_on_strict) {
                EXPECT_FALSE(answered);
                EXPECT_LE(took[strict], 4 * 4 * 2 * us_of_tick(1));
                continue;
            }
            ASSERT_TRUE(answered);
            const SimSettings s;
            EXPECT_EQ(values[reg_th], s.th);
            EXPECT_EQ(values[reg_tl], s.tl);
            EXPECT_EQ(values[reg_config] & 0x1F, s.config);
            EXPECT_EQ(values[reg_temp], 21);
            EXPECT_LT(took[strict], us_of_tick(1)) << "no deadline waited out";
        }
        if (c.answered_on_strict) {
            EXPECT_LE(took[1], 3 * took[0]) << "strict " << took[1] << " us, latching " << took[0] << " us";
        }
    }
}

// The link check with the program away after every strobe: on a strict
// adapter each reset is performed again, the part is found, and it is never
// sent the mode train that would switch it into thermostat mode.
TEST(MissedHandshake, LinkCheckFindsThePartWhateverTheAbsences)
{
    Bench b(true);
    int strobes = 0;
    Absences away(b.vm, [&](bool w, uint16_t a, uint8_t v) -> uint64_t {
        return is_strobe(w, a, v) && strobes++ % 2 == 0 ? 100'000 : 0;
    });
    EXPECT_EQ(check_port(), 1);
    EXPECT_GT(away.absences, 0);
    EXPECT_FALSE(b.adapter.part().state().thermostat);
    EXPECT_EQ(b.bus().find("mode pulses"), std::string::npos) << b.bus();
}

// An hour of the whole program on a strict adapter, away now and then for
// up to a few milliseconds at any port access, as a loaded machine would
// take it away: no link-loss prompt, and the part stays in communication
// mode.
TEST(MissedHandshake, AnHourOfDeschedulingGivesNoFalseLinkLoss)
{
    VirtualMachine vm;
    vm.ports.set_enabled(false);
    SimAdapter adapter(vm.clock, handshake(true), true);
    vm.attach(1, lpt1_base, &adapter);
    uint64_t rng = 12345;
    auto next = [&] {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return rng >> 33;
    };
    Absences away(vm, [&](bool, uint16_t, uint8_t) -> uint64_t {
        return next() % 500 == 0 ? 30 + next() % 3000 : 0;
    });
    int prompts = 0;
    bool switched = false;
    vm.keys.on_poll = [&] {
        switched = switched || adapter.part().state().thermostat;
        if (vm.clock.now_us() >= 3'600'000'000ull)
            vm.keys.type("\x1b");
    };
    vm.keys.on_empty = [&] {
        ++prompts;
        vm.keys.type("c");
    };
    EXPECT_EQ(test::run_main(), 0);
    EXPECT_GT(away.absences, 10'000);
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(switched);
}

}  // namespace
}  // namespace qv
