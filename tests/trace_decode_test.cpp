// A trace of real bus traffic, through the link routines and the simulated
// adapter and part, read back by our decoder and by sigrok.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "control/startup.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/sim/adapter.h"
#include "machine/trace/bus_trace.h"
#include "machine/virtual/virtual_machine.h"
#include "support/part_bus_decoder.h"
#include "support/shell_command.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv {
namespace {

using test::TempPath;

// One simulated part on LPT1 with a trace attached, ready for the link routines. The adapter works
// on the virtual machine's clock, so vm is declared before it and outlives it.
struct TracedPart {
    VirtualMachine vm;
    SimAdapter adapter;
    TempPath file{"trace.vcd"};
    std::unique_ptr<BusTrace> trace;

    explicit TracedPart(const SimSettings& settings) : adapter(vm.clock, settings, true)
    {
        vm.attach(1, 0x378, &adapter);
        vm.clock.advance(2'000'000);  // the part is powered and has converted
        // The link state is filled in by hand, with the data, status and control ports at 0x378,
        // 0x379 and 0x37A.
        link().p_addr = 1;
        link().OUT = 0x378;
        link().IN = 0x379;
        link().IN_OUT = 0x37A;
        auto opened = BusTrace::open(file.path().c_str());
        if (!opened)
            throw std::runtime_error(opened.error());
        // The trace is opened only after the clock has moved on, so power-up is not part of what
        // the tests decode.
        trace = std::move(*opened);
        trace->attach(vm.machine, {true, false, false});
        adapter.set_observer(trace->part(1));
    }
    // This body runs before the members are destroyed, so the adapter never holds an observer from
    // a trace that is gone.
    ~TracedPart() { adapter.set_observer(nullptr); }

    test::VcdFile close()
    {
        // The trace is closed before the file is read, so that buffered changes and the end are in
        // it.
        trace->close();
        return test::parse_vcd(test::read_text(file.path()));
    }
};

struct ReadCase {
    int line;
    int type;
    int opcode;
    int expected;  // -1: whatever the part holds
};

std::string hex2(int v)
{
    // A byte gives two digits and the terminator, well within the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

TEST(TraceOfARegisterRead, DecodesBackToItsOpcodeAndValue)
{
    SimSettings settings;
    // The temperatures are stored as bytes in two's complement: -25 is 256 - 25 = 231, or 0xE7.
    settings.th = 90;   // 0x5A
    settings.tl = -25;  // 0xE7
    const ReadCase cases[] = {
        {__LINE__, 0, 0xA1, 0x5A},
        {__LINE__, 1, 0xA2, 0xE7},
        {__LINE__, 2, 0xAC, -1},
        {__LINE__, 3, 0xAA, -1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": register " << c.type);
        // A new part and trace for each register, so the decoded list holds this one read alone.
        TracedPart t(settings);
        int value = rd_part(c.type);
        send_5206(slot_reset);
        test::VcdFile f = t.close();
        // Where the value is not fixed here, the checks below still demand that both decoders show
        // what rd_part returned.
        if (c.expected >= 0) {
            EXPECT_EQ(value, c.expected);
        }

        // The port lines, as the adapter sees them.
        const std::vector<std::string> expected = {"reset", "opcode " + hex2(c.opcode), "read " + hex2(value), "reset"};
        EXPECT_EQ(test::decode_transactions(test::decode_slots(f, "lpt1")), expected);

        // The part's own bus: one transaction for the read, one for the closing reset.
        auto part = test::decode_part_bus(f, "lpt1");
        // Stops here if nothing was decoded, because the next lines index the first transaction.
        ASSERT_GE(part.size(), 1u);
        EXPECT_EQ(part[0].bytes, (std::vector<int>{c.opcode, value}));
        EXPECT_EQ(part[0].extra_bits, 0);
        // The adapter gives the present lines at once: nothing is left unknown.
        for (const char* w : {"lpt1_part_reset", "lpt1_part_clock", "lpt1_part_data", "lpt1_part_thermostat"})
            EXPECT_NE(f.level_at(w, 0), 'x') << w;
        EXPECT_EQ(f.level_at("lpt1_part_thermostat", f.last_time), '0');
    }
}

TEST(TraceOfARegisterRead, ShowsAnUnansweredResetAndNothingAfterIt)
{
    SimSettings settings;
    TracedPart t(settings);
    // The part goes after the trace is attached, so the reset is recorded but gets no answer;
    // rd_part then gives 0 and sends no opcode.
    t.adapter.remove_part();
    EXPECT_EQ(rd_part(0), 0);
    test::VcdFile f = t.close();
    EXPECT_EQ(test::decode_transactions(test::decode_slots(f, "lpt1")), (std::vector<std::string>{"reset (no answer)"}));
}

TEST(TraceOfAModeTrain, ShowsEighteenPulsesAndThePartChangingMode)
{
    SimSettings settings;
    TracedPart t(settings);
    mode();
    test::VcdFile f = t.close();
    EXPECT_EQ(test::decode_transactions(test::decode_slots(f, "lpt1")), (std::vector<std::string>{"mode pulses 18"}));
    // The thermostat line ends high here, whereas after a plain register read it ends low.
    EXPECT_EQ(f.level_at("lpt1_part_thermostat", f.last_time), '1');
    EXPECT_EQ(f.level_at("lpt1_D7", f.last_time), '1');  // the train leaves 0xFF
}

bool have_sigrok()
{
    // The shell's "command -v" exits with 0 only if it finds the program.
    return test::run_shell("command -v sigrok-cli 2>&1").status == 0;
}

TEST(TraceOfARegisterRead, LoadsInSigrok)
{
    if (!have_sigrok())
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps installs it)";
    SimSettings settings;
    settings.th = 90;
    TracedPart t(settings);
    ASSERT_EQ(rd_part(0), 0x5A);
    send_5206(slot_reset);
    test::VcdFile f = t.close();
    // Quoted for the shell, as the path becomes part of a command line.
    std::string vcd = "'" + t.file.path() + "'";

    const test::ShellResult shown = test::run_shell("sigrok-cli -I vcd -i " + vcd + " --show 2>&1");
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("Channels: " + std::to_string(f.wires.size())), std::string::npos) << shown.out;
    for (const auto& w : f.wires)
        EXPECT_NE(shown.out.find("- " + w + ": logic"), std::string::npos) << w << "\n" << shown.out;

    // Its samples, one per microsecond, show the same strobes as our reader.
    const test::ShellResult csv = test::run_shell("sigrok-cli -I vcd -i " + vcd + " -O csv 2>&1");
    ASSERT_EQ(csv.status, 0) << csv.out;
    std::istringstream lines(csv.out);
    std::string line;
    size_t strobe_col = 0, samples = 0, rises = 0;
    // The CSV columns are taken to follow the order in which the file declares its wires.
    for (size_t i = 0; i < f.wires.size(); ++i)
        if (f.wires[i] == "lpt1_strobe")
            strobe_col = i;
    char last = '0';
    while (std::getline(lines, line)) {
        // Skips comments and headings: only sample rows begin with 0 or 1.
        if (line.empty() || line[0] < '0' || line[0] > '1')
            continue;
        ++samples;
        // Each level is one character followed by a comma, so column 3 is at offset 6.
        char level = line.at(2 * strobe_col);
        // Counts a rise only on a step from 0 to 1; starting from 0 makes a strobe that is high in
        // the first sample count as well.
        rises += last == '0' && level == '1';
        last = level;
    }
    EXPECT_EQ(samples, f.last_time);
    EXPECT_EQ(rises, test::decode_slots(f, "lpt1").size());
    // One strobe for each reset and one for each bit: 1 + 8 for the opcode + 8 for the value + 1 =
    // 18.
    EXPECT_EQ(rises, 18u);
}

}  // namespace
}  // namespace qv
