/*
 * Drives a bus trace through port accesses on a virtual machine, then parses the VCD file it wrote
 * and checks wires, levels and times. The fixture opens a trace on a temporary file at clock 1000,
 * and each fixture test attaches it to the machine before touching ports. Output is buffered, so a
 * test closes the trace, runs its wait source or ends a child process before it looks for changes
 * in the file. The last two tests cover opening alone: error texts and the environment variable.
 */
#include "machine/trace/bus_trace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/host/signals.h"
#include "machine/ports.h"
#include "machine/virtual/virtual_machine.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv {
namespace {

using test::parse_vcd;
using test::read_text;
using test::TempPath;
using test::VcdFile;

// Throws rather than asserts because a gtest ASSERT cannot be used in a function that returns a
// value; the exception fails the test from SetUp.
std::unique_ptr<BusTrace> open_or_fail(const std::string& path)
{
    auto t = BusTrace::open(path.c_str());
    if (!t)
        throw std::runtime_error(t.error());
    return std::move(*t);
}

// Changes as "t wire level" lines, for compact expectations.
std::vector<std::string> lines_of(const VcdFile& f)
{
    std::vector<std::string> out;
    for (const auto& c : f.changes)
        out.push_back(std::to_string(c.t) + " " + c.wire + " " + c.level);
    return out;
}

// LPT1 and LPT3 exist with nothing behind them; LPT2 does not exist.
struct TwoPorts : testing::Test {
    VirtualMachine vm;
    FloatingPort lpt1, lpt3;
    TempPath file{"trace.vcd"};
    // Declared last so that it is destroyed first, while the machine, the ports and the file still
    // exist.
    std::unique_ptr<BusTrace> trace;

    void SetUp() override
    {
        vm.attach(1, 0x378, &lpt1);
        vm.attach(3, 0x3BC, &lpt3);
        vm.clock.advance(1000);  // the trace counts from its own start
        trace = open_or_fail(file.path());
    }
    VcdFile read() { return parse_vcd(read_text(file.path())); }
};

TEST_F(TwoPorts, DeclaresTheLinesOfEachPortThatExists)
{
    trace->attach(vm.machine);
    VcdFile f = read();  // readable before anything else happens
    const std::vector<std::string> expected = {
        "lpt1_D0", "lpt1_D1", "lpt1_D7", "lpt1_strobe", "lpt1_init", "lpt1_select",
        "lpt3_D0", "lpt3_D1", "lpt3_D7", "lpt3_strobe", "lpt3_init", "lpt3_select",
    };
    // Six wires for each attached port, in port order, and none for LPT2.
    EXPECT_EQ(f.wires, expected);
    // No access has been seen yet, so each level is unknown rather than assumed low.
    for (const auto& w : expected)
        EXPECT_EQ(f.initial[w], 'x') << w;
    EXPECT_TRUE(f.changes.empty());
}

TEST_F(TwoPorts, RecordsWrittenLinesAndSelectAsReadWithTimesFromTheStart)
{
    trace->attach(vm.machine);
    outportb(0x378, 0xFD);       // reset slot kind: D1 low
    vm.clock.advance(5);
    // Bit 1 of the control value sets strobe and bit 2 sets init: 4 gives 0 and 1, and the 6 that
    // follows changes strobe alone.
    outportb(0x37A, 4);          // strobe low, init high
    outportb(0x37A, 6);          // strobe high in the same microsecond
    vm.clock.advance(3);
    inportb(0x379);              // floating: select reads 1
    outportb(0x378, 0x7F);       // D7 low, D0 and D1 high
    outportb(0x378, 0x7D);       // D1 only: nothing the trace shows besides D1
    outportb(0x3BE, 0x00);       // LPT3: strobe and init low
    trace->close();

    // A wire that changes twice in one microsecond has its second change moved on by one, so both
    // stay visible: D1 rises at 8 and falls at 9. Later changes may not go back in time, so the
    // LPT3 lines also land on 9 although the clock still reads 8.
    const std::vector<std::string> expected = {
        "0 lpt1_D0 1", "0 lpt1_D1 0", "0 lpt1_D7 1",
        "5 lpt1_strobe 0", "5 lpt1_init 1",
        "6 lpt1_strobe 1",  // drawn 1 us wide
        "8 lpt1_select 1",
        "8 lpt1_D1 1", "8 lpt1_D7 0",
        "9 lpt1_D1 0",
        "9 lpt3_strobe 0", "9 lpt3_init 0",
    };
    EXPECT_EQ(lines_of(read()), expected);
}

TEST_F(TwoPorts, IgnoresAccessesTheLinesDoNotShow)
{
    trace->attach(vm.machine);
    outportb(0x378, 0xFF);
    vm.clock.advance(10);
    inportb(0x378);              // data read
    inportb(0x37A);              // control read
    outportb(0x379, 0x00);       // status write
    outportb(0x278, 0x00);       // LPT2 does not exist
    outportb(0x3F8, 0x00);       // not a parallel port
    inportb(0x3BF);              // past LPT3's registers
    outportb(0x378, 0xFF);       // no change
    trace->close();
    EXPECT_EQ(lines_of(read()), (std::vector<std::string>{"0 lpt1_D0 1", "0 lpt1_D1 1", "0 lpt1_D7 1"}));
}

TEST_F(TwoPorts, TracesASimulatedPartOnThePortsMarkedForIt)
{
    // The flags run from LPT1 to LPT3, while part() takes the port number, counted from 1.
    trace->attach(vm.machine, {false, false, true});
    EXPECT_EQ(trace->part(1), nullptr);
    EXPECT_EQ(trace->part(2), nullptr);
    ASSERT_NE(trace->part(3), nullptr);
    PartBusObserver& part = *trace->part(3);
    // Part events carry absolute clock times; the trace subtracts its start of 1000, so this one
    // lands on 20.
    part.on_part_bus(1000 + 20, true, false, true);
    part.on_part_bus(1000 + 21, true, true, true);
    part.on_part_mode(1000 + 40, true);
    trace->close();
    part.on_part_mode(1000 + 50, false);  // closed: ignored

    VcdFile f = read();
    EXPECT_FALSE(f.has("lpt1_part_reset"));
    // Two ports of six lines, plus reset, clock, data and thermostat for the one part.
    EXPECT_EQ(f.wires.size(), 12u + 4u);
    EXPECT_EQ(lines_of(f), (std::vector<std::string>{"20 lpt3_part_reset 1", "20 lpt3_part_clock 0",
                                                     "20 lpt3_part_data 1", "21 lpt3_part_clock 1",
                                                     "40 lpt3_part_thermostat 1"}));
}

TEST_F(TwoPorts, CloseEndsTheFileAndStopsWatching)
{
    trace->attach(vm.machine);
    ASSERT_EQ(vm.machine.waits.list.size(), 1);
    outportb(0x378, 0xFE);
    vm.clock.advance(50);
    trace->close();
    std::string closed = read_text(file.path());
    // The end mark lies one past the closing time, 50 + 1, so the last level has some width.
    EXPECT_EQ(parse_vcd(closed).last_time, 51u);
    EXPECT_EQ(vm.machine.waits.list.size(), 0);

    // A write, a second close and the destructor must all leave the finished file byte for byte
    // the same.
    outportb(0x378, 0x00);
    trace->close();
    trace.reset();
    EXPECT_EQ(read_text(file.path()), closed);
}

TEST_F(TwoPorts, ItsWaitSourceWritesOutWhatIsBuffered)
{
    trace->attach(vm.machine);
    const WaitSource& s = vm.machine.waits.list[0];
    EXPECT_GE(s.fd, 0);
    outportb(0x378, 0xFE);
    EXPECT_TRUE(read().changes.empty());  // still buffered
    s.service(s.context);
    EXPECT_EQ(read().changes.size(), 3u);
}

TEST_F(TwoPorts, ACrashSavesTheLastMoments)
{
    trace->attach(vm.machine);
    // The block runs in a child process, and abort runs no destructors, so the changes can reach
    // the file only through the signal handler. The child must still die of SIGABRT after the
    // flush.
    EXPECT_EXIT(
        {
            install_signal_handlers();
            set_crash_flush(&BusTrace::flush_from_signal);
            outportb(0x378, 0xFE);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    VcdFile f = read();
    EXPECT_EQ(f.changes.size(), 3u);
    EXPECT_EQ(f.level_at("lpt1_D0", 0), '0');
}

TEST_F(TwoPorts, ExitFromAnywhereEndsTheFile)
{
    trace->attach(vm.machine);
    // std::exit does not destroy the fixture, so the ending has to come from work done at process
    // exit.
    EXPECT_EXIT(
        {
            outportb(0x378, 0xFE);
            vm.clock.advance(7);
            outportb(0x378, 0xFF);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    VcdFile f = read();
    EXPECT_EQ(f.level_at("lpt1_D0", 6), '0');
    EXPECT_EQ(f.level_at("lpt1_D0", 7), '1');
    EXPECT_EQ(f.last_time, 8u);
}

TEST(BusTraceOpen, GivesOneLineNamingTheVariableAndPath)
{
    TempPath dir{"x"};
    std::string path = dir.dir() + "/no/such/dir/t.vcd";
    auto t = BusTrace::open(path.c_str());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "QV7734_TRACE: cannot write " + path + ": No such file or directory");
}

TEST(BusTraceOpen, FromTheEnvironmentOnlyWhenTheVariableIsSet)
{
    TempPath file{"env.vcd"};
    struct Case {
        int line;
        const char* value;  // null: unset
        bool opened;
    };
    // The row that opens the file must come last, since the rows before it check that the same
    // path does not exist yet.
    const Case cases[] = {
        {__LINE__, nullptr, false},
        {__LINE__, "", false},
        {__LINE__, file.path().c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        if (c.value)
            setenv(BusTrace::variable, c.value, 1);
        else
            unsetenv(BusTrace::variable);
        auto t = BusTrace::from_environment();
        // Tracing not asked for is a success that holds a null pointer, distinct from an error.
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(*t != nullptr, c.opened);
        EXPECT_EQ(access(file.path().c_str(), F_OK) == 0, c.opened);
    }
    // The environment belongs to the whole process, so the variable must not leak into later
    // tests.
    unsetenv(BusTrace::variable);

    setenv(BusTrace::variable, file.dir().c_str(), 1);
    auto t = BusTrace::from_environment();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "QV7734_TRACE: cannot write " + file.dir() + ": Is a directory");
    unsetenv(BusTrace::variable);
}

}  // namespace
}  // namespace qv
