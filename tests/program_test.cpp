// The whole program on the virtual machine with a simulated adapter and
// part: the polling loop, the dispatch of keys and the prompts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "support/console_text.h"
#include "support/highlight.h"
#include "support/port_slots.h"
#include "support/run_main.h"
#include "support/screen_grid.h"

namespace qv {
namespace {

using test::text_at;

using test::describe_bus;

constexpr uint16_t lpt1 = 0x378;
constexpr uint16_t lpt2 = 0x278;

std::vector<std::string> highlighted_runs(const Console& c)
{
    std::vector<std::string> runs;
    for (const test::CellRun& r : test::attribute_runs(c, test::highlight_attribute))
        runs.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + ":" + std::to_string(r.length));
    return runs;
}

bool shows_main_screen(const Console& c)
{
    return text_at(c, 24, 2, 31) == "QV7734 Development Program v1.0";
}

bool shows_link_loss(const Console& c)
{
    return text_at(c, 24, 10, 34) == "Communication to the QV7734 is off" &&
           text_at(c, 25, 18, 28) == "Otherwise, press 'q' to quit";
}

SimSettings settings(double temp = 21.0, int th = 25, int tl = 18)
{
    SimSettings s;
    s.temp = temp;
    s.th = th;
    s.tl = tl;
    return s;
}

class Program : public testing::Test {
protected:
    explicit Program(SimSettings s = settings()) : adapter(vm.clock, s, true)
    {
        vm.attach(1, lpt1, &adapter);
        vm.attach(2, lpt2, &floating);
        vm.keys.on_poll = [this] {
            ++passes;
            if (at_pass)
                at_pass(passes);
        };
    }

    // Runs the program with `arg` until it ends (its status) or the
    // keyboard script runs dry (-1).
    int run(const char* arg = "1") { return test::run_main_until_keys_run_out(arg); }

    std::string bus() const { return describe_bus(vm.ports.accesses(), lpt1); }

    VirtualMachine vm;
    SimAdapter adapter;
    FloatingPort floating;
    int passes = 0;
    std::function<void(int)> at_pass;
};

TEST_F(Program, FirstReadCycleDrawsAllFourDisplays)
{
    Console before;
    at_pass = [&](int pass) {
        if (pass == 1)
            before = vm.console();
        if (pass == 5)
            vm.keys.type("\x1b");
    };
    EXPECT_EQ(run(), 0);
    // Before any read the readings are blank; the highlight is on START.
    EXPECT_TRUE(shows_main_screen(before));
    EXPECT_EQ(highlighted_runs(before), std::vector<std::string>{"54,21:7"});
    EXPECT_EQ(text_at(before, 36, 17, 9), std::string(9, ' '));
}

TEST_F(Program, ReadCycleShowsWhatThePartHolds)
{
    Console seen;
    at_pass = [&](int pass) {
        if (pass == 5) {
            seen = vm.console();
            vm.keys.type("\x1b");
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(text_at(seen, 36, 17, 9), "   21 \xF8" "C ");
    EXPECT_EQ(text_at(seen, 62, 5, 9), "   25 \xF8" "C ");
    EXPECT_EQ(text_at(seen, 8, 5, 9), "   18 \xF8" "C ");
    EXPECT_EQ(text_at(seen, 56, 13, 16), "Using LPT Port 1");
    EXPECT_EQ(highlighted_runs(seen), std::vector<std::string>{"54,21:7"});
    // Each pass: the link check, then one register, in the order
    // temperature, configuration, TH, TL; a value seen for the first time
    // is read twice before it is believed.
    EXPECT_TRUE(bus().starts_with("reset, opcode AC, read C2, reset, reset, opcode AA, read 15, reset, ")) << bus();
}

TEST_F(Program, ReadOrderCyclesWithOneRegisterPerPass)
{
    at_pass = [&](int pass) {
        if (pass == 9)
            vm.keys.type("\x1b");
    };
    EXPECT_EQ(run(), 0);
    std::vector<std::string> reads;
    std::string b = bus();
    for (size_t at = b.find("opcode "); at != std::string::npos; at = b.find("opcode ", at + 1))
        reads.push_back(b.substr(at + 7, 2));
    // Link check (AC) before every read; a new value costs a second read.
    std::vector<std::string> expected = {
        "AC", "AA", "AA",  // temperature 21 differs from the 0 shown at start
        "AC", "AC", "AC",  // configuration
        "AC", "A1", "A1",  // TH
        "AC", "A2", "A2",  // TL: the cycle ends here
        "AC", "AA",        // unchanged now: one read each
        "AC", "AC",
        "AC", "A1",
        "AC", "A2",
    };
    EXPECT_EQ(reads, expected) << b;
}

TEST_F(Program, KeysTypedAheadAreServedBeforeAnyRead)
{
    vm.keys.extended(77);  // Right
    vm.keys.type("\x1b");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(bus(), "");
    EXPECT_TRUE(vm.tones.tones().empty());
}

TEST(ProgramArgument, OnlyItsFirstCharacterCounts)
{
    struct Case {
        int line;
        const char* arg;  // null: no argument
        bool dialog;
    } cases[] = {
        {__LINE__, "2", false}, {__LINE__, "23", false}, {__LINE__, "2x", false},
        {__LINE__, "LPT2", true}, {__LINE__, "4", true}, {__LINE__, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        VirtualMachine vm;
        SimAdapter part(vm.clock, settings(), true);
        vm.attach(2, lpt2, &part);
        bool dialog = false;
        vm.keys.on_empty = [&] {  // only the dialog waits for a key here
            dialog = text_at(vm.console(), 22, 13, 35) == "Select the parallel port to be used";
            vm.keys.type("2");
            vm.keys.on_empty = nullptr;
        };
        vm.keys.on_poll = [&] { vm.keys.type("\x1b"); };
        EXPECT_EQ(test::run_main(c.arg), 0);
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_EQ(link().p_addr, 2);
        EXPECT_EQ(link().OUT, lpt2);
    }
}

TEST_F(Program, EscEndsWithTheConsoleRestored)
{
    vm.keys.type("\x1b");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(vm.console().cursor_visible());
    for (const Cell& cell : vm.console().cells())
        ASSERT_EQ(cell, (Cell{' ', 0x07}));
}

TEST_F(Program, TwoStepsUpWithoutAReadBetweenThem)
{
    // TH up arrow (cell 19): from START, Up to 22, Up to 19.
    at_pass = [&](int pass) {
        if (pass == 5) {
            vm.keys.extended(72);
            vm.keys.extended(72);
            vm.keys.type("\r\r");
        }
        if (pass == 9)
            vm.keys.type("\x1b");
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(adapter.part().state().th, 27);
}

// Keys typed ahead are served before the first read; a change they ask for
// still starts from what the part holds, never from the 0 of a value not
// read yet.
TEST(ProgramTypedAhead, AChangeStartsFromWhatThePartHolds)
{
    struct Case {
        int line;
        std::vector<uint8_t> moves;  // from START to the cell
        int th;
        uint8_t config;
    } cases[] = {
        {__LINE__, {72, 72}, 26, 0x02},                   // TH up: one degree above 25
        {__LINE__, {72, 72, 75, 80, 80}, 25, 0x02 | 0x04},  // T/RB toggled, POL kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        VirtualMachine machine;
        SimSettings s = settings();
        s.config = 0x02;
        SimAdapter part(machine.clock, s, true);
        machine.attach(1, lpt1, &part);
        for (uint8_t k : c.moves)
            machine.keys.extended(k);
        machine.keys.type("\r");
        int polls = 0;
        machine.keys.on_poll = [&] {
            if (++polls == 8)
                machine.keys.type("\x1b");
        };
        EXPECT_EQ(test::run_main_until_keys_run_out("1"), 0);
        EXPECT_EQ(part.part().state().th, c.th);
        EXPECT_EQ(part.part().state().config & 0x1F, c.config);
    }
}

TEST_F(Program, StartAndStopSendTheirOpcodes)
{
    struct Case {
        int line;
        std::vector<int> keys;
        const char* opcode;
    } cases[] = {
        {__LINE__, {'\r'}, "reset, opcode EE, reset"},
        {__LINE__, {0xE0, 80, '\r'}, "reset, opcode 22, reset"},  // Down to STOP, with the other prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        VirtualMachine local;
        SimAdapter part(local.clock, settings(), true);
        local.attach(1, lpt1, &part);
        for (int k : c.keys)
            local.keys.push({k});
        local.keys.type("\x1b");
        EXPECT_EQ(test::run_main(), 0);
        EXPECT_EQ(describe_bus(local.ports.accesses(), lpt1), c.opcode);
        ASSERT_EQ(local.tones.tones().size(), 1u);
        EXPECT_EQ(local.tones.tones()[0].hz, 1000u);
    }
}

TEST_F(Program, RefusedKeysSoundTheLowToneAndLeaveTheHighlight)
{
    Console seen;
    bool looked = false;
    vm.keys.type("a5\t\b x");
    at_pass = [&](int) {
        if (vm.keys.empty() && !looked) {
            looked = true;
            seen = vm.console();
            vm.keys.type("\x1b");
        }
    };
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(vm.tones.tones().size(), 6u);
    for (const ToneEvent& t : vm.tones.tones()) {
        EXPECT_EQ(t.hz, 100u);
        EXPECT_EQ(t.duration_us, 100'000u);
    }
    EXPECT_EQ(highlighted_runs(seen), std::vector<std::string>{"54,21:7"});
}

TEST_F(Program, SwitchModeAndQuitLeavesThePartInThermostatMode)
{
    Console prompt;
    // START -> Up (22) -> Up (19) -> Left (10) -> Down (13) -> Down (14) -> Down (15): SWITCH MODE.
    for (int k : {72, 72, 75, 80, 80, 80})
        vm.keys.extended(static_cast<uint8_t>(k));
    vm.keys.type("\r");
    vm.keys.on_empty = [&] {
        prompt = vm.console();
        vm.keys.type("5\r\x1bxQ");
        vm.keys.on_empty = nullptr;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(text_at(prompt, 28, 12, 26), "Part is in thermostat mode");
    EXPECT_EQ(text_at(prompt, 11, 14, 61), "Type 'm' to toggle back to communication mode, or 'q' to quit");
    EXPECT_EQ(prompt.at(28, 12).attr, 0x0C);
    EXPECT_TRUE(adapter.part().state().thermostat);
    EXPECT_EQ(bus(), "mode pulses 18");
    EXPECT_TRUE(vm.tones.tones().empty());
}

TEST_F(Program, SwitchModeAndBackRedrawsWithTheHighlightOnSwitchMode)
{
    Console after;
    bool back = false;
    for (int k : {72, 72, 75, 80, 80, 80})
        vm.keys.extended(static_cast<uint8_t>(k));
    vm.keys.type("\r");
    vm.keys.on_empty = [&] {
        vm.keys.type("m");
        back = true;
        vm.keys.on_empty = nullptr;
    };
    at_pass = [&](int) {
        if (back) {
            after = vm.console();
            vm.keys.type("\x1b");
            back = false;
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(adapter.part().state().thermostat);
    EXPECT_EQ(bus(), "mode pulses 36");
    int trains = 0;
    for (const PortAccess& a : vm.ports.accesses())
        trains += a.write && a.address == lpt1 && a.value == 0x7F;
    EXPECT_EQ(trains, 2);
    EXPECT_TRUE(shows_main_screen(after));
    EXPECT_EQ(highlighted_runs(after), std::vector<std::string>{"16,14:13"});
}

TEST_F(Program, LinkLossPromptRetryAndRecovery)
{
    enum { polling, removed, retried, recovered } phase = polling;
    Console prompt, again, back;
    int recovered_at = 0;
    at_pass = [&](int pass) {
        if (phase == polling && pass == 5) {
            vm.keys.extended(80);  // Down to STOP, so the highlight is not the start one
            adapter.remove_part();
            phase = removed;
        } else if (phase == retried) {
            again = vm.console();  // main screen redrawn, before the next pass finds the part missing
        } else if (phase == recovered && recovered_at == 0) {
            recovered_at = pass;
        } else if (phase == recovered && pass == recovered_at + 4) {
            back = vm.console();
            vm.keys.type("\x1b");
            phase = polling;
        }
    };
    vm.keys.on_empty = [&] {
        if (phase == removed) {
            prompt = vm.console();
            vm.keys.type("1\r\x1bx");  // ignored without a tone
            vm.keys.type("c");
            phase = retried;
        } else if (phase == retried) {
            adapter.insert_part();
            vm.keys.type("C");
            phase = recovered;
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(shows_link_loss(prompt));
    EXPECT_EQ(text_at(prompt, 15, 12, 53), "(possible missing part or wrong parallel port number)");
    EXPECT_EQ(text_at(prompt, 5, 14, 70),
              "If part has been removed, then insert part and type 'c' to communicate");
    EXPECT_EQ(text_at(prompt, 13, 16, 58), "If wrong port, type 's' to select new parallel port number");
    EXPECT_EQ(prompt.at(24, 10).attr, 0x0C);
    EXPECT_TRUE(shows_main_screen(again));
    EXPECT_TRUE(shows_main_screen(back));
    EXPECT_EQ(highlighted_runs(back), std::vector<std::string>{"54,22:7"});
    EXPECT_EQ(text_at(back, 36, 17, 9), "   21 \xF8" "C ");
    EXPECT_TRUE(vm.tones.tones().empty());
}

TEST_F(Program, LinkLossThenAnotherPortShowsItsNumber)
{
    SimAdapter second(vm.clock, settings(30.0), true);
    vm.attach(2, lpt2, &second);
    Console before, seen;
    at_pass = [&](int pass) {
        if (pass == 5) {
            before = vm.console();
            adapter.remove_part();
        } else if (pass > 5 && seen.at(56, 13).ch == ' ' &&
                   text_at(vm.console(), 56, 13, 14) == "Using LPT Port") {
            seen = vm.console();
            vm.keys.type("\x1b");
        }
    };
    vm.keys.on_empty = [&] {  // the link-loss prompt, then the dialog
        vm.keys.type("s2");
        vm.keys.on_empty = nullptr;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(text_at(before, 56, 13, 16), "Using LPT Port 1");
    EXPECT_EQ(link().p_addr, 2);
    EXPECT_EQ(text_at(seen, 56, 13, 16), "Using LPT Port 2");
    EXPECT_EQ(text_at(seen, 36, 17, 9), "   30 \xF8" "C ");
}

TEST_F(Program, QuitAtTheLinkLossPromptOrItsDialog)
{
    for (const char* answer : {"q", "Q", "sq"}) {
        SCOPED_TRACE(answer);
        VirtualMachine local;
        SimAdapter part(local.clock, settings(), false);  // no part: the prompt comes at once
        local.attach(1, lpt1, &part);
        local.keys.on_empty = [&] {
            local.keys.type(answer);
            local.keys.on_empty = nullptr;
        };
        int status = -1;
        try {
            status = test::run_main();
        } catch (const KeysExhausted&) {
            test::Legend legend;
            ADD_FAILURE() << "still waiting for a key:\n" << test::render_grid(local.console(), legend);
        }
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(local.keys.empty());
        EXPECT_TRUE(local.console().cursor_visible());
        for (const Cell& cell : local.console().cells())
            ASSERT_EQ(cell, (Cell{' ', 0x07}));
    }
}

// With one read bit in twenty wrong, a part that is there all along is
// never reported lost and never switched into thermostat mode: a link
// check whose configuration read fails while the part answers reads it
// again rather than sending the mode train.
TEST(NoisyLink, APartThatAnswersIsNeverSentTheModeTrain)
{
    VirtualMachine vm;
    vm.ports.set_enabled(false);
    SimSettings s = settings();
    s.noise = 0.05;
    SimAdapter adapter(vm.clock, s, true);
    vm.attach(1, lpt1, &adapter);
    int prompts = 0;
    bool switched = false;
    vm.keys.on_poll = [&] {
        switched = switched || adapter.part().state().thermostat;
        if (vm.clock.now_us() >= 20 * 60'000'000ull)
            vm.keys.type("\x1b");
    };
    vm.keys.on_empty = [&] {
        ++prompts;
        vm.keys.type("c");
    };
    EXPECT_EQ(test::run_main(), 0);
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(switched);
}

}  // namespace
}  // namespace qv
