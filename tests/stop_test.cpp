// A request to stop (an exit signal, a hung-up terminal) ends the program
// wherever it waits: the bus waits, a tone, a pause, a prompt, the port
// dialog and the entry field all return, the loops return to the caller
// of main, and the console is put back as after a quit.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/sim/adapter.h"
#include "machine/stop.h"
#include "machine/virtual/virtual_machine.h"
#include "support/port_slots.h"
#include "support/run_main.h"

namespace qv {
namespace {

constexpr uint16_t lpt1 = 0x378;

// Calls `hook` at every port access, after it has been recorded.
struct PortHook final : PortObserver {
    std::function<void(bool write, uint16_t address, uint8_t value)> hook;
    void on_port(bool write, uint16_t address, uint8_t value) override
    {
        if (hook)
            hook(write, address, value);
    }
};

// Records tones, and tells the test when one starts or stops.
struct HookedTone final : Tone {
    explicit HookedTone(Tone& recorder) : inner(recorder) {}
    Tone& inner;
    std::function<void(unsigned hz)> on_start, on_stop;
    unsigned hz = 0;
    void start(unsigned f) override
    {
        hz = f;
        inner.start(f);
        if (on_start)
            on_start(f);
    }
    void stop() override
    {
        inner.stop();
        if (on_stop)
            on_stop(hz);
    }
};

struct Bench {
    explicit Bench(bool part = true) : adapter(vm.clock, settings(), part), tone(vm.tones)
    {
        clear_stop();
        vm.attach(1, lpt1, &adapter);
        vm.machine.ports.add_observer(&hook);
        vm.machine.tone = &tone;
        vm.keys.on_poll = [this] {
            ++passes;
            if (at_pass)
                at_pass(passes);
            if (passes > 200 && vm.keys.empty())
                vm.keys.type("\x1b");  // a case whose stop never came ends all the same
        };
    }
    ~Bench()
    {
        vm.machine.ports.remove_observer(&hook);
        clear_stop();
    }

    static SimSettings settings()
    {
        SimSettings s;
        s.th = 25;
        s.tl = 18;
        return s;
    }

    void stop()
    {
        if (stopped_at < 0)
            stopped_at = static_cast<long>(vm.ports.accesses().size());
        request_stop(SIGINT);
    }

    // The port accesses from the stop on.
    std::vector<PortAccess> after_stop() const
    {
        const auto& all = vm.ports.accesses();
        return {all.begin() + std::min<long>(stopped_at, static_cast<long>(all.size())), all.end()};
    }

    int run(const char* arg = "1") { return test::run_main_until_keys_run_out(arg); }

    VirtualMachine vm;
    SimAdapter adapter;
    PortHook hook;
    HookedTone tone;
    long stopped_at = -1;
    int passes = 0;
    std::function<void(int)> at_pass;
};

void navigate(VirtualMachine& vm, std::initializer_list<int> scan_codes)
{
    for (int k : scan_codes)
        vm.keys.extended(static_cast<uint8_t>(k));
}

constexpr int up = 72, down = 80, left = 75, right = 77;

// Keys typed once the first read cycle has shown what the part holds.
void type_after_first_cycle(Bench& b, std::initializer_list<int> scan_codes, const char* keys)
{
    b.at_pass = [&b, scan_codes = std::vector<int>(scan_codes), keys](int pass) {
        if (pass != 5)
            return;
        for (int k : scan_codes)
            b.vm.keys.extended(static_cast<uint8_t>(k));
        b.vm.keys.type(keys);
    };
}

TEST(Stop, EndsTheProgramWhereverItWaits)
{
    struct Case {
        int line;
        const char* where;
        bool part;
        const char* arg;
        int th_after;
        bool thermostat_after;
        std::function<void(Bench&)> arrange;
    };
    const Case cases[] = {
        {__LINE__, "in a bus wait of the first link check", true, "1", 25, false,
         [](Bench& b) {
             int reads = 0;
             b.hook.hook = [&b, reads](bool write, uint16_t, uint8_t) mutable {
                 if (!write && ++reads == 3)
                     b.stop();
             };
         }},
        {__LINE__, "in the low tone of a refused key", true, "1", 25, false,
         [](Bench& b) {
             b.vm.keys.type("x");
             b.tone.on_start = [&b](unsigned hz) {
                 if (hz == 100)
                     b.stop();
             };
         }},
        {__LINE__, "in the pause after a set-point write", true, "1", 26, false,
         [](Bench& b) {
             type_after_first_cycle(b, {up, up}, "\r");  // the TH up arrow
             b.tone.on_stop = [&b](unsigned hz) {
                 if (hz == 1000)
                     b.stop();
             };
         }},
        {__LINE__, "in the middle of a set-point write", true, "1", 25, false,
         [](Bench& b) {
             type_after_first_cycle(b, {up, up}, "\r");
             b.tone.on_start = [](unsigned) { ADD_FAILURE() << "the write was confirmed"; };
             int strobes = -1;
             b.hook.hook = [&b, strobes](bool write, uint16_t address, uint8_t value) mutable {
                 if (b.passes >= 5 && strobes < 0)
                     strobes = 0;  // the key is being served
                 // Reset and opcode are out, and three bits of the value.
                 if (strobes >= 0 && write && address == lpt1 + 2 && value == 6 && ++strobes == 1 + 8 + 3)
                     b.stop();
             };
         }},
        {__LINE__, "in the entry field", true, "1", 25, false,
         [](Bench& b) {
             navigate(b.vm, {up, up, right});  // TH in degrees C
             b.vm.keys.type("\r3");
             b.vm.keys.on_empty = [&b] { b.stop(); };
         }},
        {__LINE__, "at the link-loss prompt", false, "1", 25, false,
         [](Bench& b) { b.vm.keys.on_empty = [&b] { b.stop(); }; }},
        {__LINE__, "at the thermostat-mode prompt", true, "1", 25, true,
         [](Bench& b) {
             navigate(b.vm, {up, up, left, down, down, down});  // SWITCH MODE
             b.vm.keys.type("\r");
             b.vm.keys.on_empty = [&b] { b.stop(); };
         }},
        {__LINE__, "in the port dialog", true, "4", 25, false,
         [](Bench& b) { b.vm.keys.on_empty = [&b] { b.stop(); }; }},
        {__LINE__, "on the error screen of a missing port", true, "3", 25, false,
         [](Bench& b) { b.vm.keys.on_empty = [&b] { b.stop(); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.where);
        Bench b(c.part);
        c.arrange(b);
        ASSERT_EQ(b.run(c.arg), 0);
        ASSERT_GE(b.stopped_at, 0) << "the stop was never requested";

        // No slot starts after the stop: the strobe is never raised again.
        for (const PortAccess& a : b.after_stop())
            EXPECT_FALSE(a.write && a.address == lpt1 + 2 && a.value == 6)
                << test::describe_bus(b.vm.ports.accesses(), lpt1);
        // Nothing the user did not ask for reached the part, even once
        // what it was storing has had time to land.
        b.adapter.part().advance(b.vm.clock.now_us() + 1'000'000);
        EXPECT_EQ(b.adapter.part().state().th, c.th_after);
        EXPECT_EQ(b.adapter.part().state().tl, 18);
        EXPECT_EQ(b.adapter.part().state().thermostat, c.thermostat_after);
        // A tone under way stops at once.
        EXPECT_FALSE(b.vm.tones.sounding());
        for (const ToneEvent& t : b.vm.tones.tones())
            EXPECT_TRUE(t.hz == 1000 || t.duration_us == 0) << t.hz << " Hz for " << t.duration_us << " us";
        // The console is put back as after a quit.
        EXPECT_TRUE(b.vm.console().cursor_visible());
        for (const Cell& cell : b.vm.console().cells())
            ASSERT_EQ(cell, (Cell{' ', 0x07}));
    }
}

// Once the program is ending the screen keeps what it last showed: values
// read by a cut-short bus transaction are never presented.
TEST(Stop, NothingIsPresentedAfterTheStop)
{
    Bench b;
    uint64_t presents_at_stop = 0;
    int reads = 0;
    b.hook.hook = [&](bool write, uint16_t, uint8_t) {
        if (!write && ++reads == 40) {
            b.stop();
            presents_at_stop = b.vm.keys.presents();
        }
    };
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(b.vm.keys.presents(), presents_at_stop);
}

}  // namespace
}  // namespace qv
