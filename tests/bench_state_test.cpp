/*
 * Tests the simulated bench's saved state at two levels. The StateFile tests check the text alone:
 * records and UTC times, formatted and parsed. Most KeptBench tests build a whole bench from a map
 * of environment variables on a virtual machine, drive it through the link routines and then look
 * at the file or open another bench on it. Wall time is a number handed in, so a gap between two
 * runs costs no real waiting. Records are indexed from 0: lpt[0] is the part that the file calls
 * lpt1.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "machine/setup/setup.h"
#include "machine/sim/adapter.h"
#include "machine/sim/bench_state.h"
#include "machine/sim/control_pipe.h"
#include "machine/sim/state_file.h"
#include "machine/virtual/virtual_machine.h"
#include "support/sim_control.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv {
namespace {

using test::read_text;

constexpr int64_t t0_ms = 1'798'101'631'123;   // 2026-12-24T08:40:31.123Z

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---- the text of the file ----

PartRecord odd_record()
{
    // Several values sit at an edge: tl is the lowest signed byte, and 1.0 / 3.0 has no finite
    // decimal form, so it comes back equal only if enough digits are written.
    PartRecord r;
    r.saved_at_ms = t0_ms;
    r.in_socket = true;
    r.th = 0xE2;   // -30 C
    r.tl = 0x80;   // -128 C
    r.config = 0x1D;
    r.thermostat = true;
    r.converting = true;
    r.continuous = true;
    r.conversion_in_us = 123'456;
    r.done = false;
    r.temp = 0xFF;
    r.output_active = true;
    r.sensor_c = 1.0 / 3.0;
    r.ambient_c = -99.875;
    r.drift_phase = 6.25;
    return r;
}

TEST(StateFile, RoundTripsEveryFactExactly)
{
    // lpt[1] stays without a record, and the last check wants no lpt2 line at all. lpt[2] is a
    // part out of its socket, which is still a record. th is held as 0xE2 but written in degrees:
    // 226 - 256 = -30.
    BenchRecords records;
    records.lpt[0] = odd_record();
    PartRecord out;
    out.in_socket = false;
    out.saved_at_ms = 0;
    records.lpt[2] = out;
    const std::string text = format_bench_state(records);
    const Result<BenchRecords> back = parse_bench_state(text);
    ASSERT_TRUE(back.ok()) << back.error() << "\n" << text;
    EXPECT_EQ(*back, records) << text;
    EXPECT_NE(text.find("lpt1.th=-30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("lpt1.config=0x1D\n"), std::string::npos) << text;
    EXPECT_NE(text.find("lpt1.saved_at=2026-12-24T08:40:31.123Z\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("lpt2."), std::string::npos) << text;
}

std::string good_text()
{
    BenchRecords records;
    records.lpt[0] = PartRecord{};
    records.lpt[0]->saved_at_ms = t0_ms;
    return format_bench_state(records);
}

// `good_text` with the line that starts with `key=` replaced (or removed
// when `line` is empty).
std::string with_line(const std::string& key, const std::string& line)
{
    std::string text = good_text();
    // The newline in front anchors the key to the start of a line. `at` is that newline, so the
    // replaced stretch runs from at + 1 through the line's own newline, and an empty `line`
    // removes the row entirely.
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
    return text;
}

TEST(StateFile, RefusesAnythingButAWholeFile)
{
    // `line` is the row's own source line, traced so that a failure names its row; `error` need
    // only occur somewhere in the message.
    struct Case {
        int line;
        std::string text;
        std::string error;
    };
    // Except for the version, comment and size rows, these start from a good text with one thing
    // changed, so the message must name that one thing. 2026-02-30 has the right shape but is no
    // day. The last row adds bench_state_max_size characters to a good text, which puts it past
    // the limit.
    const Case cases[] = {
        {__LINE__, "", "no version line"},
        {__LINE__, "# only a comment\n", "no version line"},
        {__LINE__, with_line("version", "version=2"), "line 2: not version 1"},
        {__LINE__, "lpt1.th=30\nversion=1\n", "line 1: the version line must come first"},
        {__LINE__, with_line("lpt1.th", "lpt1.th=200"), "bad value for lpt1.th (whole C, -128 to 127)"},
        {__LINE__, with_line("lpt1.th", "lpt1.th=0x1E"), "bad value for lpt1.th"},
        {__LINE__, with_line("lpt1.th", "lpt1.th="), "bad value for lpt1.th"},
        {__LINE__, with_line("lpt1.config", "lpt1.config=0x20"), "bad value for lpt1.config"},
        {__LINE__, with_line("lpt1.mode", "lpt1.mode=off"), "bad value for lpt1.mode (comm or thermostat)"},
        {__LINE__, with_line("lpt1.socket", "lpt1.socket=yes"), "bad value for lpt1.socket"},
        {__LINE__, with_line("lpt1.sensor_c", "lpt1.sensor_c=nan"), "bad value for lpt1.sensor_c"},
        {__LINE__, with_line("lpt1.sensor_c", "lpt1.sensor_c=1e3"), "bad value for lpt1.sensor_c"},
        {__LINE__, with_line("lpt1.conversion_in_us", "lpt1.conversion_in_us=750001"), "bad value for lpt1.conversion_in_us"},
        {__LINE__, with_line("lpt1.saved_at", "lpt1.saved_at=2026-02-30T00:00:00.000Z"), "bad value for lpt1.saved_at"},
        {__LINE__, with_line("lpt1.saved_at", "lpt1.saved_at=2026-12-24 08:40:31"), "bad value for lpt1.saved_at"},
        {__LINE__, with_line("lpt1.tl", ""), "lpt1 has no tl"},
        {__LINE__, good_text() + "lpt1.tl=18\n", "lpt1.tl given twice"},
        {__LINE__, good_text() + "lpt4.tl=18\n", "unknown key"},
        {__LINE__, good_text() + "lpt1.colour=red\n", "unknown key"},
        {__LINE__, good_text() + "garbage\n", "not key=value"},
        {__LINE__, good_text() + "lpt2.th=30\n", "lpt2 has no saved_at"},
        {__LINE__, good_text() + std::string(bench_state_max_size, '#'), "longer than any state file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        const Result<BenchRecords> r = parse_bench_state(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
    }
}

TEST(StateFile, TakesCommentsBlanksAndCarriageReturns)
{
    std::string text = "\n# a note\r\n" + good_text();
    // Puts a carriage return before each newline. The insertion moves the newline to at + 1, so
    // the search resumes at at + 2; from at + 1 it would find the same newline again and never
    // end.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, "\r");
    const Result<BenchRecords> r = parse_bench_state(text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lpt[0]->saved_at_ms, t0_ms);
}

TEST(StateFile, UtcTimesReadBackAsWritten)
{
    // 2039 and 2040 lie past where a 32-bit time_t ends.
    for (int64_t ms : {int64_t{0}, t0_ms, int64_t{951'782'400'000} /* 2000-02-29 */, int64_t{-1},
                       int64_t{2'183'803'200'500} /* 2039-03-15T12:00:00.500Z */}) {
        SCOPED_TRACE(ms);
        const std::string text = format_utc_ms(ms);
        EXPECT_EQ(parse_utc_ms(text), ms) << text;
    }
    EXPECT_EQ(format_utc_ms(t0_ms), "2026-12-24T08:40:31.123Z");
    // One millisecond before the epoch: the seconds must round down and leave 999 ms, not round
    // towards zero.
    EXPECT_EQ(format_utc_ms(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(format_utc_ms(2'183'803'200'500), "2039-03-15T12:00:00.500Z");
    // 2040 is a leap year and 2039 is not, so 29 February is read here and refused below.
    EXPECT_EQ(parse_utc_ms("2040-02-29T23:59:59.000Z"), 2'214'172'799'000);
    // Month 13, hour 24 and second 60 are out of range; the others lack the milliseconds or the Z,
    // carry an offset instead, or have a sign among the year's digits.
    for (const char* bad : {"2026-13-01T00:00:00.000Z", "2026-12-24T24:00:00.000Z", "2026-12-24T08:40:31Z",
                            "2026-12-24T08:40:31.123", "2026-12-24T08:40:31.123+01:00", "+026-12-24T08:40:31.123Z",
                            "2039-02-29T00:00:00.000Z", "2026-12-24T08:40:60.000Z"})
        EXPECT_FALSE(parse_utc_ms(bad).has_value()) << bad;
}

// ---- the bench, as both programs open it ----

// A bench built from an environment on a virtual machine, LPT1 selected,
// with a wall clock the test sets.
struct KeptBench {
    // A failed configure or open_outputs leaves its message in `error` and returns before install,
    // so a test must check `error` before it touches a port.
    explicit KeptBench(std::map<std::string, std::string> env, int64_t wall_ms = t0_ms) : vars(std::move(env)), wall(wall_ms)
    {
        // The function reads `wall` at each call and holds `this`, so a KeptBench must stay where
        // it was built.
        bench.set_wall_clock([this] { return wall; });
        // A name that is not in the map gives nullptr, as the C getenv does; the real environment
        // is not consulted.
        const Bench::Getenv getenv = [this](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
        Status configured = bench.configure(getenv, vm.clock);
        if (configured)
            configured = bench.open_outputs(getenv);
        if (!configured) {
            error = configured.error();
            return;
        }
        bench.install(vm.machine);
        // The link routines take their port from link(), so it is pointed at LPT1: data, status
        // and control registers in turn.
        link().p_addr = 1;
        link().OUT = 0x378;
        link().IN = 0x379;
        link().IN_OUT = 0x37A;
    }
    int read(int selector)
    {
        const int v = rd_part(selector);
        send_5206(slot_reset);
        return v;
    }
    // A register write as the program confirms it.
    void write(int selector, int value)
    {
        wr_part(selector, value);
        // The pause moves the virtual clock only. The value read afterwards is dropped; the read
        // is there for its effect on the bus.
        delay(200);
        read(selector);
    }
    std::optional<std::string> close()
    {
        // Success becomes an empty optional, so ASSERT_FALSE on the result means that there was no
        // error.
        Status closed = bench.close();
        return closed ? std::nullopt : std::optional<std::string>(closed.error());
    }

    VirtualMachine vm;
    // Declared before `bench`, so both outlive the bench and the wall-clock function it was given.
    std::map<std::string, std::string> vars;
    int64_t wall;
    Bench bench;   // after the machine: it is given back first
    std::optional<std::string> error;
};

std::map<std::string, std::string> kept(const std::string& path, const std::string& sim = "")
{
    std::map<std::string, std::string> env{{"QV7734_SIM_STATE", path}};
    // An empty `sim` leaves the name out, so the lookup gives nullptr and not an empty string.
    if (!sim.empty())
        env["QV7734_SIM"] = sim;
    return env;
}

TEST(KeptBench, SetPointsConfigurationAndModeOutliveTheRun)
{
    // Three runs share the file, a second of wall time apart. Each closes before the next opens,
    // because the file admits one bench at a time.
    test::TempPath file("bench.state");
    {
        KeptBench one(kept(file.path(), "th=40,tl=10"));
        ASSERT_FALSE(one.error) << *one.error;
        EXPECT_EQ(one.read(reg_th), 40);
        one.write(reg_th, 30);
        one.write(reg_tl, 0xFB);   // -5 C
        one.write(reg_config, 0x40 | cfg_oneshot);   // POL cleared, ONESHOT set
        ASSERT_FALSE(one.close());
    }
    {
        // The file wins over QV7734_SIM once it holds the part.
        KeptBench two(kept(file.path(), "th=40,tl=10"), t0_ms + 1000);
        ASSERT_FALSE(two.error) << *two.error;
        EXPECT_EQ(two.read(reg_th), 30);
        EXPECT_EQ(two.read(reg_tl), 0xFB);
        EXPECT_EQ(two.read(reg_config) & PartState::stored_config_bits, cfg_oneshot);
        mode();   // into thermostat mode
        EXPECT_EQ(two.read(reg_config), 0) << "a part in thermostat mode does not answer";
        ASSERT_FALSE(two.close());
    }
    {
        KeptBench three(kept(file.path()), t0_ms + 2000);
        ASSERT_FALSE(three.error) << *three.error;
        EXPECT_EQ(three.read(reg_config), 0) << "still in thermostat mode";
        // This must come before the read of th: until the part has left thermostat mode, a
        // register reads as 0.
        EXPECT_EQ(check_port(), 1) << "the link check's pulse train brings it back";
        EXPECT_EQ(three.read(reg_th), 30);
    }
}

// A change is in the file before the run ends, so a kill loses nothing.
TEST(KeptBench, SavesAChangeAtOnce)
{
    test::TempPath file("bench.state");
    KeptBench one(kept(file.path()));
    ASSERT_FALSE(one.error) << *one.error;
    const std::string before = read_text(file.path());
    one.write(reg_th, 33);
    // The bench is still open here, so the new value cannot come from the save at close.
    const Result<BenchRecords> r = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lpt[0]->th, 33);

    // Reading changes nothing, and writes nothing.
    const std::string after_write = read_text(file.path());
    for (int i = 0; i < 4; ++i)
        one.read(reg_temp);
    EXPECT_EQ(read_text(file.path()), after_write);
    EXPECT_NE(before, after_write);
}

// A program that ends in the middle of a register write (a signal between
// two port accesses) still leaves what the adapter and the part go on to do.
TEST(KeptBench, ARunEndingInTheLastSlotOfAWriteKeepsIt)
{
    test::TempPath file("bench.state");
    KeptBench b(kept(file.path()));
    ASSERT_FALSE(b.error) << *b.error;
    ASSERT_EQ(write_com(write_opcodes[reg_th]), 1);
    const int value = 30;   // 00011110: bit 7, sent last, is 0
    // Bits go out lowest first: 30 sends 0, 1, 1, 1, 1, 0, 0 here and leaves bit 7 for the slot
    // made by hand below.
    for (int bit = 0; bit < 7; ++bit)
        send_5206((value >> bit) & 1 ? slot_write1 : slot_write0);
    // The last slot: strobed, never waited for.
    outportb(link().OUT, data_write0);
    outportb(link().IN_OUT, control_rest);
    outportb(link().IN_OUT, control_strobe);
    // No port access follows the strobe. Time alone passes the end of the slot, so close() has to
    // bring the adapter and the part up to this moment before the state is saved, or th would keep
    // its old value.
    b.vm.clock.advance(SimAdapter::bit_slot_us);
    ASSERT_FALSE(b.close());

    const Result<BenchRecords> r = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lpt[0]->th, value);
}

// A record of a part converting continuously towards a warmer ambient,
// saved at t0.
std::string warming_part(double sensor_c, double ambient_c)
{
    BenchRecords records;
    PartRecord r;
    r.saved_at_ms = t0_ms;
    r.converting = true;
    r.continuous = true;
    r.conversion_in_us = 0;
    r.sensor_c = sensor_c;
    r.ambient_c = ambient_c;
    r.th = 100;
    // The register starts at the value the caller gives the body, so a gap of no time must still
    // read 21.
    r.temp = 21;
    records.lpt[0] = r;
    return format_bench_state(records);
}

TEST(KeptBench, TheSensorMovesOnByTheTimeThatPassed)
{
    struct Case {
        int line;
        int64_t gap_ms;
        int temp;
    };
    // The body relaxes from 21 towards 40 C with a 30 s time constant; the
    // temperature register holds the last conversion (every 750 ms).
    const Case cases[] = {
        {__LINE__, 0, 21},
        {__LINE__, -60'000, 21},             // a wall clock set back counts as no time
        {__LINE__, 30'000, 33},              // 40 - 19/e
        {__LINE__, 90'000, 39},              // 40 - 19/e^3
        {__LINE__, 30LL * 24 * 3'600'000, 40},   // a month: settled
    };
    // The distance at the start is 40 - 21 = 19. After 30 s about 7.0 of it is left, which gives
    // 33; after 90 s about 0.9 is left, which gives 39.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        test::TempPath file("bench.state");
        write_text(file.path(), warming_part(21.0, 40.0));
        KeptBench b(kept(file.path()), t0_ms + c.gap_ms);
        ASSERT_FALSE(b.error) << *b.error;
        EXPECT_EQ(b.read(reg_temp), c.temp);
    }
}

// With drift, the ambient wanders on through the gap as if the run had never
// stopped, however long the gap (the body is caught up for an hour at most).
TEST(KeptBench, TheAmbientWandersOnThroughTheGap)
{
    struct Case {
        int line;
        uint64_t gap_s;
        double ambient_c;   // 20 C, +-2 C over 600 s, from phase 0
    };
    // A quarter of the 600 s period is 150 s, the warmest point; three quarters is 450 s, the
    // coldest. Two hours are exactly 12 periods, so 150 s more gives 22 again, although the gap is
    // longer than the hour for which the body is caught up.
    const Case cases[] = {
        {__LINE__, 0, 20.0},
        {__LINE__, 150, 22.0},
        {__LINE__, 450, 18.0},
        {__LINE__, 2 * 3600 + 150, 22.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        SimSettings drifting;
        drifting.drift = true;
        SimPart part(drifting, true, 0);
        PartRecord r;
        r.ambient_c = r.sensor_c = 20.0;
        r.drift_phase = 0.0;
        // The clock does not start at 0, so an ambient computed from the clock reading instead of
        // the gap would miss the expected value.
        const uint64_t now = 7'000'000;
        part.restore(r, now, c.gap_s * 1'000'000, true);
        EXPECT_NEAR(part.thermal().ambient_at(now), c.ambient_c, 1e-6);
    }
}

TEST(KeptBench, AMissingFileIsCreatedAtThePowerUpState)
{
    test::TempPath file("bench.state");
    KeptBench b(kept(file.path(), "th=31,tl=-3,temp=25"));
    ASSERT_FALSE(b.error) << *b.error;
    // Nothing has been written or closed yet, so opening the bench must itself have created the
    // file. tl=-3 is held as 256 - 3 = 0xFD.
    const Result<BenchRecords> r = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r->lpt[0]);
    EXPECT_FALSE(r->lpt[1]);
    EXPECT_EQ(r->lpt[0]->th, 31);
    EXPECT_EQ(r->lpt[0]->tl, 0xFD);
    EXPECT_EQ(r->lpt[0]->ambient_c, 25.0);
    EXPECT_EQ(r->lpt[0]->saved_at_ms, t0_ms);
    EXPECT_TRUE(r->lpt[0]->in_socket);
}

TEST(KeptBench, ASecondBenchOnTheFileIsBusy)
{
    test::TempPath file("bench.state");
    KeptBench one(kept(file.path()));
    ASSERT_FALSE(one.error) << *one.error;
    {
        // Both benches live in one process, so the lock must also hold between two opens of the
        // same process, which a POSIX fcntl record lock would not do.
        KeptBench two(kept(file.path()));
        ASSERT_TRUE(two.error);
        EXPECT_EQ(*two.error, "QV7734_SIM_STATE: bench busy: " + file.path() + " is in use by another program");
    }
    ASSERT_FALSE(one.close());
    KeptBench three(kept(file.path()));
    EXPECT_FALSE(three.error) << "free again once the first has closed";
}

// A file that is not a state file, or not a plain file, stops the program
// and is left exactly as it was.
TEST(KeptBench, RefusesWhatIsNotAStateFileAndLeavesIt)
{
    test::TempPath dir("x");
    const std::string good = dir.dir() + "/good";
    write_text(good, good_text());
    struct Case {
        int line;
        std::string name;
        std::function<void(const std::string&)> make;
        std::string error;
    };
    // Only root can give a file away; elsewhere those cases are left out.
    const std::string probe = dir.dir() + "/probe";
    write_text(probe, "");
    const bool can_give_away = ::chown(probe.c_str(), 1, 1) == 0;
    // ASSERT_EQ returns from the lambda only: a failed chown is recorded and the loop over the
    // cases goes on.
    auto theirs = [](const std::string& p) {
        write_text(p, good_text());
        ASSERT_EQ(::chown(p.c_str(), 1, 1), 0);
    };
    std::vector<Case> cases = {
        {__LINE__, "corrupt", [](const std::string& p) { write_text(p, good_text().substr(0, 200)); },
         "is not a bench state file: line"},
        {__LINE__, "binary", [](const std::string& p) { write_text(p, std::string("\0\x01\xff\n", 4)); },
         "is not a bench state file: line 1: not key=value"},
        {__LINE__, "link", [&](const std::string& p) { ASSERT_EQ(::symlink(good.c_str(), p.c_str()), 0); },
         "is a symbolic link"},
        {__LINE__, "fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
        {__LINE__, "directory", [](const std::string& p) { ASSERT_TRUE(std::filesystem::create_directory(p)); },
         "is not a regular file"},
        {__LINE__, "lock-link", [&](const std::string& p) { ASSERT_EQ(::symlink(good.c_str(), (p + ".lock").c_str()), 0); },
         ".lock is a symbolic link"},
    };
    if (can_give_away) {
        // The content is a good state, so the owner is the only reason left to refuse it.
        cases.push_back({__LINE__, "theirs", theirs, "belongs to another user"});
        cases.push_back({__LINE__, "their-lock", [&](const std::string& p) { theirs(p + ".lock"); },
                         ".lock belongs to another user"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at line " << c.line);
        const std::string path = dir.dir() + "/" + c.name;
        c.make(path);
        // Only regular files are read, since opening a FIFO for reading would block until a writer
        // came. The check follows links, so for the link case this is the target's text.
        const std::string before = std::filesystem::is_regular_file(path) ? read_text(path) : "";
        KeptBench b(kept(path));
        ASSERT_TRUE(b.error);
        EXPECT_NE(b.error->find("QV7734_SIM_STATE: " + path), std::string::npos) << *b.error;
        EXPECT_NE(b.error->find(c.error), std::string::npos) << *b.error;
        EXPECT_EQ(b.error->find('\n'), std::string::npos) << *b.error;
        EXPECT_EQ(std::filesystem::is_regular_file(path) ? read_text(path) : "", before);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    EXPECT_EQ(read_text(good), good_text()) << "a link's target is not touched";

    // A name from the environment is echoed as text only, on one line.
    const std::string odd = dir.dir() + "/odd\n\x1b[2Jname";
    write_text(odd, "nonsense");
    KeptBench b(kept(odd));
    ASSERT_TRUE(b.error);
    // The doubled backslashes stand for single ones: the message must hold the four characters
    // \x0A, not a newline.
    EXPECT_NE(b.error->find("odd\\x0A\\x1B[2Jname is not a bench state file"), std::string::npos) << *b.error;
}

// The socket is the run's own: a part kept out of it goes back in with
// `sim`, and a port with no adapter in this run keeps its part in the file.
TEST(KeptBench, PortsSayWhatIsInTheSocket)
{
    test::TempPath file("bench.state");
    {
        auto env = kept(file.path(), "th=35");
        // LPT1 gets an adapter with an empty socket and LPT2 one with a part in it.
        env["QV7734_PORTS"] = "adapter,sim";
        KeptBench one(env);
        ASSERT_FALSE(one.error) << *one.error;
        EXPECT_EQ(one.read(reg_th), 0) << "no part answers on LPT1";
        ASSERT_FALSE(one.close());
    }
    const Result<BenchRecords> saved = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved->lpt[0] && saved->lpt[1]);
    EXPECT_FALSE(saved->lpt[0]->in_socket);
    EXPECT_TRUE(saved->lpt[1]->in_socket);
    {
        KeptBench two(kept(file.path()), t0_ms + 5000);   // the default ports: sim,empty,none
        ASSERT_FALSE(two.error) << *two.error;
        // This part was out of its socket for the whole first run, yet its set point was kept with
        // it.
        EXPECT_EQ(two.read(reg_th), 35);
        two.write(reg_th, 36);
        ASSERT_FALSE(two.close());
    }
    const Result<BenchRecords> after = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_TRUE(after->lpt[0]->in_socket);
    EXPECT_EQ(after->lpt[0]->th, 36);
    EXPECT_EQ(after->lpt[1], saved->lpt[1]) << "LPT2 had no adapter: kept as it was";
}

// The control pipe's changes are the bench's too: kept like any other.
TEST(KeptBench, KeepsWhatTheControlPipeChanged)
{
    test::TempPath file("bench.state");
    test::TempPath pipe("control");
    auto env = kept(file.path());
    env["QV7734_SIM_CONTROL"] = pipe.path();
    KeptBench b(env);
    ASSERT_FALSE(b.error) << *b.error;
    test::write_to_pipe(pipe.path(), "temp 35.5\nremove\n");
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // Commands wait in the pipe until a port access finds the service interval over, so the clock
    // has to move before the read.
    b.vm.clock.advance(ControlPipe::port_service_interval_us);
    b.read(reg_th);   // a port access serves the pipe

    const Result<BenchRecords> r = parse_bench_state(read_text(file.path()));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lpt[0]->ambient_c, 35.5);
    EXPECT_FALSE(r->lpt[0]->in_socket);
}

// A child saves as fast as it can and is killed at some point of a save:
// the file is always a whole state, the old one or the new.
TEST(KeptBench, AKillDuringASaveLeavesAWholeFile)
{
    test::TempPath file("bench.state");
    // The child reports after 4 to 10 saves, depending on the round, which shifts the moment of
    // the kill.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            VirtualMachine vm;
            SimAdapter adapter(vm.clock, SimSettings{}, true);
            // From the second round on, this opens what a killed child left, so neither its lock
            // nor a leftover temporary file may stand in the way.
            auto opened = BenchState::open(file.path().c_str(), {&adapter, nullptr, nullptr}, vm.clock,
                                           [] { return t0_ms; });
            if (!opened)
                ::_exit(1);
            auto& state = *opened;
            for (int i = 0;; ++i) {
                // The remainder keeps th within 0 to 99, which the parser accepts as whole
                // degrees.
                adapter.part().state().th = static_cast<uint8_t>(i % 100);
                state->save();
                if (i == 3 + round % 7)
                    (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char b;
        // Blocks until the child is in its loop. Should the child exit early, the read returns 0
        // and the test fails instead of hanging, but only because the parent has closed its own
        // write end.
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting also makes sure that the child is gone before its file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        const Result<BenchRecords> r = parse_bench_state(read_text(file.path()));
        ASSERT_TRUE(r.ok()) << r.error();
        ASSERT_TRUE(r->lpt[0]);
    }
    // The next program on the bench clears what the last kill left.
    write_text(file.path() + ".tmp", "half a st");
    VirtualMachine vm;
    SimAdapter adapter(vm.clock, SimSettings{}, true);
    // The leftover is written by hand above, since no kill is certain to leave one; opening must
    // remove it.
    auto state = BenchState::open(file.path().c_str(), {&adapter, nullptr, nullptr}, vm.clock, [] { return t0_ms; });
    ASSERT_TRUE(state) << state.error();
    EXPECT_FALSE(std::filesystem::exists(file.path() + ".tmp"));
}

}  // namespace
}  // namespace qv
