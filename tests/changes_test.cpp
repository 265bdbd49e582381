#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/changes.h"
#include "link/device.h"
#include "machine/ports.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "support/console_text.h"
#include "screen/layout.h"
#include "support/port_slots.h"
#include "support/op_table.h"
#include "support/screen_grid.h"
#include "screen/displays.h"

namespace qv {
namespace {

using test::text_at;

using test::port_slots;
using test::PortSlot;
using test::describe_bus;
using test::lpt1_base;

constexpr int th = 0;
constexpr int tl = 1;

// The Celsius reading of a set point as it stands on the screen.
std::string celsius_shown(const Console& con, int reg)
{
    return text_at(con, reg == th ? 62 : 8, 5, 9);
}

std::string celsius_reading(int byte)
{
    char text[32];
    std::snprintf(text, sizeof text, " %4d \xf8" "C ", byte < 128 ? byte : byte - 256);
    return text;
}

std::string hex2(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// The values of every register write on the bus, as "opcode 01, write 1B"
// gives them, in order.
std::vector<int> written(const std::string& bus, const std::string& opcode)
{
    std::vector<int> out;
    const std::string key = "opcode " + opcode + ", write ";
    for (size_t at = bus.find(key); at != std::string::npos; at = bus.find(key, at + 1))
        out.push_back(std::stoi(bus.substr(at + key.size(), 2), nullptr, 16));
    return out;
}

// Takes the part out of its socket right after port access number `at`
// (counted from 0), or never.
class PullAt final : public PortObserver {
public:
    PullAt(VirtualMachine& vm, SimAdapter& adapter, size_t at) : vm_(vm), adapter_(adapter), at_(at)
    {
        vm_.machine.ports.add_observer(this);
    }
    ~PullAt() override { vm_.machine.ports.remove_observer(this); }
    void on_port(bool, uint16_t, uint8_t) override
    {
        if (seen_++ == at_)
            adapter_.remove_part();
    }
    size_t seen() const { return seen_; }

private:
    VirtualMachine& vm_;
    SimAdapter& adapter_;
    size_t at_;
    size_t seen_ = 0;
};

// Remembers what the screen showed at the first port access after a quiet
// spell of at least 200 ms: the moment the pause of a change ends.
class AfterPause final : public PortObserver {
public:
    AfterPause(VirtualMachine& vm, int x, int y, int width) : vm_(vm), x_(x), y_(y), width_(width)
    {
        vm_.machine.ports.add_observer(this);
    }
    ~AfterPause() override { vm_.machine.ports.remove_observer(this); }
    void on_port(bool, uint16_t, uint8_t) override
    {
        const uint64_t now = vm_.clock.now_us();
        if (!shown && seen_ && now - last_ >= 200'000) {
            shown = text_at(vm_.console(), x_, y_, width_);
            if (at_pause)
                at_pause();
        }
        seen_ = true;
        last_ = now;
    }
    std::optional<std::string> shown;
    std::function<void()> at_pause;  // runs once, as the pause ends

private:
    VirtualMachine& vm_;
    int x_, y_, width_;
    bool seen_ = false;
    uint64_t last_ = 0;
};

// One change on a fresh virtual machine, with the simulated adapter and
// part on LPT1, or a port with nothing on it.
struct Bench {
    explicit Bench(bool with_part)
    {
        vm.clock.set_ticks(1000);
        test::select_lpt1(vm, with_part ? static_cast<PortDevice*>(&adapter) : &floating);
        // As the polling loop leaves the link once it has read every register.
        set_registers_known(true);
    }
    PartState& part() { return adapter.part().state(); }
    std::string bus() { return describe_bus(vm.ports.accesses(), lpt1_base); }
    std::vector<PortSlot> slots() { return port_slots(vm.ports.accesses(), lpt1_base); }

    // The one high tone of a change, and the pause after it: slot `resumes`
    // opens the first transaction after the pause and must come 200 ms after
    // the tone, with no port access in between; the tone follows the write.
    void expect_confirmed_then_paused(size_t resumes)
    {
        const std::vector<ToneEvent>& tones = vm.tones.tones();
        ASSERT_EQ(tones.size(), 1u);
        EXPECT_EQ(tones[0].hz, 1000u);
        EXPECT_EQ(tones[0].duration_us, 10'000u);
        const std::vector<PortSlot> s = slots();
        ASSERT_GT(s.size(), resumes) << bus();
        const uint64_t tone_end = tones[0].start_us + tones[0].duration_us;
        EXPECT_GT(tones[0].start_us, s[resumes - 1].t_us) << "tone before the write";
        EXPECT_GE(s[resumes].t_us, tone_end + 200'000) << bus();
        for (const PortAccess& a : vm.ports.accesses())
            EXPECT_FALSE(a.t_us > tones[0].start_us && a.t_us < tone_end + 200'000)
                << "port access at " << a.t_us << " us, during the tone or the pause";
    }

    test::FreshOpTable labels;
    VirtualMachine vm;
    SimAdapter adapter{vm.clock, SimSettings{}, true};
    FloatingPort floating;
};

TEST(SetPointChange, StepIsWrittenConfirmedShownAndReadBack)
{
    Bench b(true);
    b.part().tl = 20;
    AfterPause pause(b.vm, 8, 5, 9);
    int value = 20;
    enter_thermostat(0, tl, 10, &value);

    EXPECT_EQ(value, 21);
    EXPECT_EQ(b.part().tl, 21);
    EXPECT_EQ(b.bus(), "reset, opcode 02, write 15, reset, opcode A2, read 15, reset");
    b.expect_confirmed_then_paused(17);
    EXPECT_EQ(pause.shown, celsius_reading(21)) << "the value written is shown during the pause";
    EXPECT_EQ(celsius_shown(b.vm.console(), tl), celsius_reading(21));
    EXPECT_EQ(text_at(b.vm.console(), 8, 8, 9), "00010101b");
    EXPECT_STREQ(op_text[4], "00010101b");
}

TEST(SetPointChange, StepsStopAtTheLimitsAndWrapAcrossZero)
{
    struct Step {
        int line;
        int op;
        int before;
        int after;
    };
    const Step cases[] = {
        {__LINE__, 10, 20, 21},   {__LINE__, 19, 126, 127}, {__LINE__, 19, 127, 127},
        {__LINE__, 10, 255, 0},   {__LINE__, 19, 128, 129}, {__LINE__, 10, 200, 201},
        {__LINE__, 13, 128, 128}, {__LINE__, 22, 0, 255},   {__LINE__, 13, 129, 128},
        {__LINE__, 22, 1, 0},     {__LINE__, 13, 127, 126}, {__LINE__, 22, 255, 254},
    };
    for (const Step& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        Bench b(true);
        const int reg = c.op == 10 || c.op == 13 ? tl : th;
        (reg == th ? b.part().th : b.part().tl) = static_cast<uint8_t>(c.before);
        int value = c.before;
        enter_thermostat(0, reg, c.op, &value);

        const std::string x = hex2(c.after);
        // Also at a limit the value is written, confirmed and read back.
        EXPECT_EQ(b.bus(), "reset, opcode " + std::string(reg == th ? "01" : "02") + ", write " + x +
                               ", reset, opcode " + (reg == th ? "A1" : "A2") + ", read " + x + ", reset");
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(b.vm.tones.tones().size(), 1u);
    }
}

TEST(SetPointChange, TypedValueIsWrittenWithItsRegistersOpcode)
{
    struct Typed {
        int line;
        int type;
        int reg;
        int op;
        std::string_view keys;
        int before;
        int written;
    };
    const Typed cases[] = {
        {__LINE__, 0, th, 28, "25\r", 70, 0x19},
        {__LINE__, 1, tl, 2, "-40\r", 10, 0xD8},
        {__LINE__, 2, th, 30, "7\x1b", 0x30, 0x30},  // Esc writes the old value back
        {__LINE__, 3, tl, 4, "\r", 0x85, 0x85},      // so does an empty field
        {__LINE__, 3, th, 31, "11110110\r", 3, 0xF6},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        Bench b(true);
        (c.reg == th ? b.part().th : b.part().tl) = static_cast<uint8_t>(c.before);
        // The field lies over the cell's reading, and nothing goes on the
        // bus before the value is known.
        bool opened = false;
        b.vm.keys.on_empty = [&] {
            if (opened)
                return;
            opened = true;
            EXPECT_EQ(b.vm.console().x(), op_place[c.op][0]);
            EXPECT_EQ(b.vm.console().y(), op_place[c.op][1]);
            EXPECT_EQ(b.vm.console().at(op_place[c.op][0], op_place[c.op][1]).attr, 0x7F) << "block cursor";
            EXPECT_TRUE(b.vm.ports.accesses().empty()) << "bus traffic before the entry";
            b.vm.keys.type(c.keys);
        };
        int value = c.before;
        enter_thermostat(c.type, c.reg, c.op, &value);
        EXPECT_TRUE(opened);

        const std::string x = hex2(c.written);
        EXPECT_EQ(b.bus(), "reset, opcode " + std::string(c.reg == th ? "01" : "02") + ", write " + x +
                               ", reset, opcode " + (c.reg == th ? "A1" : "A2") + ", read " + x + ", reset");
        EXPECT_EQ(value, c.written);
        EXPECT_EQ(celsius_shown(b.vm.console(), c.reg), celsius_reading(c.written));
    }
}

// The screen ends on what the part holds, not on what was asked for: here
// the part has lost the value by the time it is read back.
TEST(SetPointChange, ShowsTheValueReadBackNotTheValueWritten)
{
    Bench b(true);
    b.part().tl = 5;
    AfterPause pause(b.vm, 8, 5, 9);
    pause.at_pause = [&] { b.part().tl = 7; };
    b.vm.keys.type("12\r");
    int value = 5;
    enter_thermostat(0, tl, 1, &value);

    EXPECT_EQ(b.bus(), "reset, opcode 02, write 0C, reset, opcode A2, read 07, reset");
    EXPECT_EQ(pause.shown, celsius_reading(12));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(celsius_shown(b.vm.console(), tl), celsius_reading(7));
    EXPECT_EQ(text_at(b.vm.console(), 8, 7, 9), "   07h   ");
}

// With no part answering, the read back tells nothing: the value shown
// before comes back, rather than the 0 that an empty socket reads as.
TEST(SetPointChange, NoPartAnsweringKeepsTheValueShownBefore)
{
    Bench b(false);
    AfterPause pause(b.vm, 62, 5, 9);
    int value = 40;
    enter_thermostat(0, th, 19, &value);

    EXPECT_EQ(value, 40);
    EXPECT_EQ(b.bus(), "reset (no answer), reset (no answer), reset (no answer)");
    b.expect_confirmed_then_paused(1);
    EXPECT_EQ(pause.shown, celsius_reading(41));
    EXPECT_EQ(celsius_shown(b.vm.console(), th), celsius_reading(40));
    EXPECT_EQ(text_at(b.vm.console(), 62, 8, 9), "00101000b");
}

// A set point or configuration not read since the link was found is read
// (through the two-read filter) before it is changed; where the part does not answer, the key is refused
// with the low tone and nothing is written.
TEST(UnreadRegister, IsReadBeforeItIsChanged)
{
    Bench b(true);
    b.part().tl = 20;
    set_registers_known(false);
    int value = 0;  // what the loop holds before its first read
    enter_thermostat(0, tl, 10, &value);
    EXPECT_EQ(value, 21);
    EXPECT_EQ(b.part().tl, 21);
    EXPECT_EQ(b.bus().rfind("reset, opcode A2, read 14, reset, reset, opcode A2, read 14, reset, reset, opcode 02, write 15", 0), 0u) << b.bus();

    Bench c(true);
    c.part().config = cfg_pol;
    set_registers_known(false);
    int conf_old = 0, conf_new = 0;
    enter_config(14, &conf_old, &conf_new);  // T/RB
    EXPECT_EQ(c.part().config & 0x1F, cfg_pol | cfg_trb) << "POL kept";
}

TEST(UnreadRegister, WithNoPartTheKeyIsRefused)
{
    Bench b(false);
    set_registers_known(false);
    int value = 0;
    enter_thermostat(0, th, 19, &value);
    int conf_old = 0, conf_new = 0;
    enter_config(35, &conf_old, &conf_new);  // POL
    EXPECT_EQ(value, 0);
    EXPECT_EQ(conf_old, 0);
    EXPECT_EQ(b.bus().find("opcode 01"), std::string::npos) << b.bus();
    EXPECT_EQ(b.bus().find("opcode 0C"), std::string::npos) << b.bus();
    ASSERT_EQ(b.vm.tones.tones().size(), 2u);
    for (const ToneEvent& t : b.vm.tones.tones())
        EXPECT_EQ(t.hz, 100u);
}

// A part pulled out at any moment of a change, then put back, and the
// same change asked for again at once (a step typed ahead): what a part
// that did not answer seemed to give is never shown, never kept and never
// stepped from, so every write carries a value the user asked for.
TEST(SetPointChange, APullAtAnyMomentNeverBecomesTheBaseOfTheNextStep)
{
    struct Step {
        int line;
        int reg;
        int op;
        int before;
        int once;
        int twice;
    };
    const Step cases[] = {
        {__LINE__, th, 19, 26, 27, 28},
        {__LINE__, tl, 13, 18, 17, 16},
    };
    for (const Step& c : cases) {
        size_t accesses = 0;
        {
            Bench b(true);
            int value = c.before;
            PullAt never(b.vm, b.adapter, SIZE_MAX);
            enter_thermostat(0, c.reg, c.op, &value);
            accesses = never.seen();
        }
        ASSERT_GT(accesses, 40u);
        const std::string opcode = c.reg == th ? "01" : "02";
        for (size_t at = 0; at < accesses; ++at) {
            SCOPED_TRACE(testing::Message() << "case at line " << c.line << ", pulled after access " << at);
            Bench b(true);
            uint8_t& held = c.reg == th ? b.part().th : b.part().tl;
            held = static_cast<uint8_t>(c.before);
            int value = c.before;
            {
                PullAt pull(b.vm, b.adapter, at);
                enter_thermostat(0, c.reg, c.op, &value);
            }
            // Either the part answered the read back, or the value shown
            // before stays.
            EXPECT_TRUE(value == c.before || value == c.once) << value;
            EXPECT_EQ(celsius_shown(b.vm.console(), c.reg), celsius_reading(value));

            b.adapter.insert_part();
            const int base = value;
            enter_thermostat(0, c.reg, c.op, &value);
            const int asked = base == c.before ? c.once : c.twice;
            for (int w : written(b.bus(), opcode))
                EXPECT_TRUE(w == c.once || w == asked) << "wrote " << w << "; " << b.bus();
            EXPECT_EQ(held, asked);
            EXPECT_EQ(value, asked);
        }
    }
}

// The same for a configuration change: the flags shown before stay the
// base of the next change until a read that the part answered replaces
// them.
TEST(ConfigurationChange, APullAtAnyMomentNeverBecomesTheBaseOfTheNextChange)
{
    // POL only: a part with T/RB set would wake in thermostat mode.
    constexpr int shown = 0x42;
    constexpr int once = 0x43;        // ONESHOT set
    constexpr int first_write = 0x5B;
    size_t accesses = 0;
    {
        Bench b(true);
        b.part().config = shown & 0x1F;
        int conf_old = shown, conf_new = shown;
        PullAt never(b.vm, b.adapter, SIZE_MAX);
        enter_config(34, &conf_old, &conf_new);
        accesses = never.seen();
    }
    ASSERT_GT(accesses, 80u);
    for (size_t at = 0; at < accesses; ++at) {
        SCOPED_TRACE(testing::Message() << "pulled after access " << at);
        Bench b(true);
        b.part().config = shown & 0x1F;
        configuration(shown);
        int conf_old = shown, conf_new = shown;
        {
            PullAt pull(b.vm, b.adapter, at);
            enter_config(34, &conf_old, &conf_new);
        }
        EXPECT_TRUE(conf_old == shown || conf_old == once) << conf_old;
        EXPECT_NE(conf_new & 0x60, 0) << "a read nobody answered was kept";
        const Console& con = b.vm.console();
        EXPECT_EQ(text_at(con, 62, 22, 9), "* POL    ") << "POL shown off";

        // POL off, asked for on the flags shown or on those the part holds.
        b.adapter.insert_part();
        enter_config(35, &conf_old, &conf_new);
        for (int w : written(b.bus(), "0C"))
            EXPECT_TRUE(w == first_write || w == 0x58 || w == 0x59) << "wrote " << w << "; " << b.bus();
        EXPECT_EQ(b.part().config & 0x07, conf_new & 0x07);
        EXPECT_TRUE((b.part().config & 0x07) == 0x00 || (b.part().config & 0x07) == 0x01)
            << int{b.part().config} << "; " << b.bus();
    }
}

// The change is made on the value last shown, which here differs from what
// the part holds, so a change made on a fresh read would show.
TEST(ConfigurationChange, WritesTheShownValueWithTheFlagsAsTheCellSays)
{
    struct ConfigCase {
        int line;
        int op;
        int shown;
        int kept;
        int written;
    };
    const ConfigCase cases[] = {
        {__LINE__, 14, 0x4C, 0x48, 0x58}, {__LINE__, 34, 0x4C, 0x4D, 0x5D},
        {__LINE__, 35, 0x4C, 0x4E, 0x5E}, {__LINE__, 17, 0x4C, 0x44, 0x44},
        {__LINE__, 16, 0x4C, 0x4C, 0x4C}, {__LINE__, 16, 0x5C, 0x4C, 0x4C},
        {__LINE__, 17, 0x5C, 0x54, 0x54}, {__LINE__, 14, 0xC0, 0xC4, 0xDC},
        {__LINE__, 35, 0x02, 0x00, 0x18},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        Bench b(true);
        b.part().config = 0x19;  // THF, TLF and ONESHOT
        const int first = b.part().config_read();
        int conf_old = c.shown;
        int conf_new = -1;
        enter_config(c.op, &conf_old, &conf_new);

        const int read_back = b.part().config_read();
        EXPECT_EQ(b.bus(), "reset, opcode AC, read " + hex2(first) + ", reset, reset, opcode 0C, write " + hex2(c.written) +
                               ", reset, opcode AF, reset, reset, opcode AC, read " + hex2(read_back) + ", reset");
        EXPECT_EQ(conf_old, c.kept);
        EXPECT_EQ(conf_new, read_back);
        const Console& con = b.vm.console();
        EXPECT_EQ(text_at(con, 7, 13, 6), read_back & 0x04 ? "* T/RB" : "o T/RB");
        EXPECT_EQ(text_at(con, 7, 21, 5), read_back & 0x10 ? "* THF" : "o THF");
        EXPECT_EQ(text_at(con, 7, 22, 5), read_back & 0x08 ? "* TLF" : "o TLF");
        EXPECT_EQ(text_at(con, 62, 21, 9), read_back & 0x01 ? "* ONESHOT" : "o ONESHOT");
        EXPECT_EQ(text_at(con, 62, 22, 9), read_back & 0x02 ? "* POL    " : "o POL    ");
    }
}

TEST(ConfigurationChange, IsConfirmedBeforeThePauseAndCopiedAfterIt)
{
    Bench b(true);
    b.part().config = 0x0C;
    int conf_old = 0x4C;
    int conf_new = 0;
    enter_config(34, &conf_old, &conf_new);
    // The copy command opens the first transaction after the pause.
    b.expect_confirmed_then_paused(35);
    EXPECT_EQ(conf_new, b.part().config_read());
    EXPECT_EQ(conf_new & 0x1F, 0x0D) << "ONESHOT set, T/RB and TLF kept";
}

// With no part answering, the flags shown stay as they were, and the next
// change is made on the value this one was made on.
TEST(ConfigurationChange, NoPartAnsweringKeepsTheFlagsShown)
{
    Bench b(false);
    configuration(0x5C);
    const Console before = b.vm.console();
    int conf_old = 0x5C;
    int conf_new = 0x5C;
    enter_config(17, &conf_old, &conf_new);

    EXPECT_EQ(conf_old, 0x5C);
    EXPECT_EQ(conf_new, 0x5C);
    std::string want = "reset (no answer)";
    for (int k = 1; k < 7; ++k)
        want += ", reset (no answer)";
    EXPECT_EQ(b.bus(), want);
    b.expect_confirmed_then_paused(3);
    EXPECT_TRUE(test::screens_equal(before, b.vm.console()));
}

}  // namespace
}  // namespace qv
