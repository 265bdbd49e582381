/*
 * Tests the trace writer by what it leaves on disk, read either as raw text or through the strict
 * reader parse_vcd. A writer is used in a fixed order: scopes and wires are declared,
 * end_definitions writes the header and initial values, then changes are buffered until a flush, a
 * full buffer or finish. The tests cover the exact text, how changes are placed in time, when the
 * buffer reaches the file, which paths are refused and what remains after a failed write. The size
 * limit test does its writing in a child process, because it changes limits that hold for a whole
 * process.
 */
#include "machine/trace/vcd_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <vector>

#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/unsafe_paths.h"
#include "support/vcd_reader.h"

namespace qv {
namespace {

using test::read_text;
using test::TempPath;

// Everything after the initial values.
std::string changes_of(const std::string& text)
{
    const std::string mark = "$dumpvars\n";
    size_t at = text.find(mark);
    if (at == std::string::npos)
        return "(no $dumpvars)";
    // The first $end after $dumpvars closes the initial values; the 5 skips that word and its
    // newline.
    at = text.find("$end\n", at);
    return text.substr(at + 5);
}

// A writer past its header with two wires: alpha starts low and beta unknown, so the first change
// to a different level counts as a change for either.
struct TwoWires {
    TempPath file{"t.vcd"};
    std::unique_ptr<VcdWriter> w;
    VcdWriter::Wire a = -1, b = -1;

    TwoWires()
    {
        auto created = VcdWriter::create(file.path().c_str());
        if (!created)
            throw std::runtime_error(created.error());
        w = std::move(*created);
        w->scope("top");
        a = w->wire("alpha", Level::low);
        b = w->wire("beta", Level::unknown);
        w->upscope();
        w->end_definitions();
    }
    std::string text() const { return read_text(file.path()); }
};

TEST(VcdWriter, WritesHeaderAndInitialValuesAtOnce)
{
    TempPath file{"t.vcd"};
    auto created = VcdWriter::create(file.path().c_str());
    ASSERT_TRUE(created) << created.error();
    auto w = std::move(*created);
    w->version("qv7734 test");
    w->scope("top");
    w->scope("inner");
    // Wires are numbered from 0 in the order declared, across scopes; the number is the handle
    // later passed to change.
    EXPECT_EQ(w->wire("one", Level::high), 0);
    w->upscope();
    EXPECT_EQ(w->wire("two", Level::unknown), 1);
    w->upscope();
    w->end_definitions();

    // Nothing closed yet: the header must already be on disk.
    EXPECT_EQ(read_text(file.path()),
              "$timescale 1 us $end\n"
              "$version qv7734 test $end\n"
              "$scope module top $end\n"
              "$scope module inner $end\n"
              "$var wire 1 a one $end\n"
              "$upscope $end\n"
              "$var wire 1 b two $end\n"
              "$upscope $end\n"
              "$enddefinitions $end\n"
              "#0\n"
              "$dumpvars\n"
              "1a\n"
              "xb\n"
              "$end\n");
}

TEST(VcdWriter, RefusesWiresBeyondItsIdentifiersAndAfterTheHeader)
{
    TempPath file{"t.vcd"};
    auto created = VcdWriter::create(file.path().c_str());
    ASSERT_TRUE(created) << created.error();
    auto w = std::move(*created);
    w->scope("top");
    // The handles run from 0 to max_wires - 1, and the last name read back is w51, so 52 wires
    // fit.
    for (int i = 0; i < VcdWriter::max_wires; ++i)
        ASSERT_EQ(w->wire("w" + std::to_string(i), Level::low), i);
    // A refused wire gives -1 and leaves the header intact: the file still parses below with just
    // the accepted wires.
    EXPECT_EQ(w->wire("extra", Level::low), -1);
    w->upscope();
    w->end_definitions();
    EXPECT_EQ(w->wire("late", Level::low), -1);
    w->finish(1);

    test::VcdFile f = test::parse_vcd(read_text(file.path()));
    ASSERT_EQ(f.wires.size(), size_t{VcdWriter::max_wires});
    EXPECT_EQ(f.wires.back(), "w51");
}

struct Step {
    uint64_t t;
    int wire;  // 0 alpha, 1 beta
    Level level;
};

// A list of changes fed to a fresh TwoWires and the exact text expected after the initial values.
struct TimingCase {
    int line;
    const char* what;
    std::vector<Step> steps;
    const char* expected;
};

TEST(VcdWriter, PlacesChangesInTime)
{
    // In the pulse case alpha rises at 5 and falls at 5 too. One wire cannot show two levels at
    // one stamp, so the fall moves to 6. Beta's change, also given as 5, then lands at 6, because
    // the stamps already written cannot go back. The change at 9 is later than all of these and
    // keeps its own time.
    const TimingCase cases[] = {
        {__LINE__, "one change", {{5, 0, Level::high}}, "#5\n1a\n"},
        {__LINE__, "the same level again is no change", {{5, 0, Level::low}, {7, 1, Level::unknown}}, ""},
        {__LINE__, "two wires at one time share the stamp", {{5, 0, Level::high}, {5, 1, Level::low}}, "#5\n1a\n0b\n"},
        {__LINE__, "a change at time 0 replaces the initial value", {{0, 0, Level::high}}, "#0\n1a\n"},
        {__LINE__, "a second change at time 0 comes 1 us later", {{0, 0, Level::high}, {0, 0, Level::low}},
         "#0\n1a\n#1\n0a\n"},
        {__LINE__, "a pulse within one microsecond is drawn 1 us wide",
         {{5, 0, Level::high}, {5, 0, Level::low}, {5, 1, Level::high}, {9, 0, Level::high}},
         "#5\n1a\n#6\n0a\n1b\n#9\n1a\n"},
        {__LINE__, "time never goes back", {{9, 0, Level::high}, {4, 1, Level::high}}, "#9\n1a\n1b\n"},
        {__LINE__, "large times", {{4'000'000'000'123, 1, Level::high}}, "#4000000000123\n1b\n"},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.what);
        TwoWires f;
        for (const Step& s : c.steps)
            f.w->change(s.t, s.wire == 0 ? f.a : f.b, s.level);
        // Without this the changes would still be in the buffer and the file would show only the
        // header.
        f.w->flush();
        EXPECT_EQ(changes_of(f.text()), c.expected);
    }
}

TEST(VcdWriter, FlushesOnceTheTraceHasMovedOnByTheInterval)
{
    TwoWires f;
    f.w->change(10, f.a, true);
    // At 99,999 us the interval of 100,000 is one short, so both changes must still be in memory
    // and the file unchanged.
    f.w->change(VcdWriter::flush_interval_us - 1, f.b, true);  // the header was flushed at 0
    EXPECT_EQ(changes_of(f.text()), "");
    EXPECT_TRUE(f.w->pending());

    // This change reaches the interval, and it is written out together with the two that waited.
    f.w->change(VcdWriter::flush_interval_us, f.a, false);
    EXPECT_FALSE(f.w->pending());
    EXPECT_EQ(changes_of(f.text()), "#10\n1a\n#99999\n1b\n#100000\n0a\n");

    // The interval counts from that flush.
    f.w->change(2 * VcdWriter::flush_interval_us - 1, f.a, true);
    EXPECT_TRUE(f.w->pending());
}

TEST(VcdWriter, FlushesWhenTheBufferFills)
{
    TwoWires f;
    // Each step toggles alpha, so all 40,000 calls are real changes. They end at 40,000 us, short
    // of the 100,000 us interval, which leaves a full buffer as the only cause for writing.
    uint64_t t = 0;
    // Far more than the buffer holds, all within one flush interval.
    for (int i = 0; i < 40'000; ++i)
        f.w->change(t += 1, f.a, (i & 1) == 0);
    // Read before finish, so these bytes reached the disk through the filling buffer alone.
    std::string text = f.text();
    EXPECT_GT(text.size(), size_t{65536});
    f.w->finish(t + 1);
    test::VcdFile v = test::parse_vcd(f.text());
    ASSERT_EQ(v.changes.size(), size_t{40'000});
    // The first change is at 1, so the last is at 40,000; finish adds a bare stamp one later.
    EXPECT_EQ(v.changes.back().t, 40'000u);
    EXPECT_EQ(v.last_time, 40'001u);
}

TEST(VcdWriter, SignalFlushWritesWhatIsBufferedOnlyOnce)
{
    TwoWires f;
    f.w->change(3, f.a, true);
    f.w->flush_from_signal();
    EXPECT_EQ(changes_of(f.text()), "#3\n1a\n");
    f.w->change(4, f.b, false);
    f.w->flush();
    // The buffer is already empty here, so a second flush must not repeat the change at 4.
    f.w->flush_from_signal();
    EXPECT_EQ(changes_of(f.text()), "#3\n1a\n#4\n0b\n");
}

TEST(VcdWriter, FinishEndsWithATimeStampSoReadersShowTheLastLevels)
{
    TwoWires f;
    f.w->change(3, f.a, true);
    // No level changes at 8: the stamp alone tells a reader that the last levels held until then.
    f.w->finish(8);
    EXPECT_EQ(changes_of(f.text()), "#3\n1a\n#8\n");
    test::VcdFile v = test::parse_vcd(f.text());
    EXPECT_EQ(v.timescale, "1 us");
    EXPECT_EQ(v.last_time, 8u);
    EXPECT_EQ(v.level_at("alpha", 8), '1');
    EXPECT_EQ(v.level_at("beta", 8), 'x');
}

TEST(VcdWriter, ReportsWhyAPathCannotBeWritten)
{
    TempPath dir{"x"};
    struct Case {
        int line;
        std::string path;
        const char* reason;
    };
    // The error is the system's own text for the failed open, without the path.
    const Case cases[] = {
        {__LINE__, dir.dir() + "/missing/t.vcd", "No such file or directory"},
        {__LINE__, dir.dir(), "Is a directory"},
        {__LINE__, "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.path);
        auto created = VcdWriter::create(c.path.c_str());
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), c.reason);
    }
}

// Only a regular file of this user's is truncated; anything else the name
// leads to is refused as it stands, at once (a pipe with no reader does
// not block the program).
TEST(VcdWriter, WritesOnlyARegularFileOfItsOwn)
{
    const test::UnsafePaths paths;
    const TempPath& dir = paths.dir;
    const std::string read_fifo = dir.dir() + "/read-fifo.vcd";
    ASSERT_EQ(::mkfifo(read_fifo.c_str(), 0600), 0);
    // Opening the read end without blocking succeeds though nobody writes. With a reader present,
    // opening the pipe for writing would succeed as well, so the refusal has to come from the
    // file's type.
    int reader = ::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string theirs = dir.dir() + "/theirs.vcd";
    std::ofstream(theirs) << "theirs";
    // Giving a file away needs privileges; without them the case of another user's file is left
    // out.
    const bool can_give_away = ::chown(theirs.c_str(), 1, 1) == 0;

    struct Case {
        int line;
        std::string path;
        const char* reason;
        std::string kept;  // the file's content afterwards
    };
    std::vector<Case> cases = {
        {__LINE__, paths.link, "it is a symbolic link", "keep me"},
        {__LINE__, paths.fifo, "it is not a regular file", ""},
        {__LINE__, read_fifo, "it is not a regular file", ""},
        {__LINE__, "/dev/null", "it is not a regular file", ""},
    };
    if (can_give_away)
        cases.push_back({__LINE__, theirs, "the file belongs to another user", "theirs"});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.path);
        auto created = VcdWriter::create(c.path.c_str());
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), c.reason);
        // The pipes and /dev/null have no content to compare, and reading a pipe could block.
        if (!c.kept.empty()) {
            EXPECT_EQ(read_text(c.path), c.kept);
        }
    }
    EXPECT_EQ(read_text(paths.precious), "keep me");
    ::close(reader);

    // A file of one's own is started afresh.
    const std::string mine = dir.dir() + "/mine.vcd";
    // Long old content: if it were not cut off, its remains would follow the short new header and
    // spoil the parse.
    std::ofstream(mine) << std::string(10'000, '#');
    {
        auto created = VcdWriter::create(mine.c_str());
        ASSERT_TRUE(created) << created.error();
        (*created)->end_definitions();
    }
    EXPECT_NO_THROW(test::parse_vcd(read_text(mine)));
}

// In a child process: a trace three times the size `limit` lets it have.
[[noreturn]] void write_until_full(const std::string& path, rlim_t limit)
{
    // By default this signal ends the process; ignored, it lets the write past the limit fail with
    // EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    // Each exit code marks where the child failed: 90 for the limit, 91 for creating the file, 92
    // for an unexpected error at the end.
    if (setrlimit(RLIMIT_FSIZE, &r) != 0)
        std::_Exit(90);
    auto created = VcdWriter::create(path.c_str());
    if (!created)
        std::_Exit(91);
    VcdWriter& w = **created;
    w.scope("top");
    VcdWriter::Wire a = w.wire("a", Level::low), b = w.wire("b", Level::low), c = w.wire("c", Level::low);
    w.upscope();
    w.end_definitions();
    // Three changes a step, in steps of 10 us: flushed when the buffer fills.
    for (uint64_t step = 1; step <= 40'000; ++step) {
        // Odd steps are high and even ones low, so all three wires change at every step. A step
        // takes 13 bytes at #10 and 17 at #400000, nearly 669,000 in all, far above the largest
        // limit used.
        const bool level = step % 2;
        w.change(step * 10, a, level);
        w.change(step * 10, b, level);
        w.change(step * 10, c, level);
    }
    w.finish(400'010);
    // Leaves without running destructors, so the file is judged as finish left it.
    std::_Exit(w.error_number() == EFBIG ? 0 : 92);
}

// A full disk, here the file size limit with SIGXFSZ ignored: the file
// stops at the end of a time step, every step in it whole, whatever the
// limit cuts through (a stamp, a change, the step between them).
TEST(VcdWriter, AFileThatCannotTakeMoreEndsWithItsLastCompleteStep)
{
    // Limits a few bytes apart make the cut fall at different places within a step.
    for (rlim_t limit : {20'000u, 20'001u, 20'003u, 20'005u, 70'000u, 150'007u}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " bytes");
        TempPath file{"t.vcd"};
        // The child sets the limit and ignores the signal for itself only; the file stays for the
        // parent to read.
        EXPECT_EXIT(write_until_full(file.path(), limit), testing::ExitedWithCode(0), "");
        const std::string text = read_text(file.path());
        EXPECT_LE(text.size(), limit);
        EXPECT_EQ(text.back(), '\n');
        test::VcdFile vcd = test::parse_vcd(text);
        ASSERT_FALSE(vcd.changes.empty());
        std::map<uint64_t, int> per_step;
        // Counts the changes at each stamp: a whole step has exactly three, one for each wire.
        for (const test::VcdChange& ch : vcd.changes)
            ++per_step[ch.t];
        for (const auto& [t, n] : per_step)
            ASSERT_EQ(n, 3) << "the step at #" << t << " is cut";
        // A stamp with no changes after it would make last_time later than the last change.
        EXPECT_EQ(vcd.last_time, vcd.changes.back().t);
    }
}

TEST(VcdWriter, RemembersAFailedWrite)
{
    // This device can be opened, but every write to it fails with ENOSPC, like a full disk.
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    VcdWriter w(fd);
    w.scope("top");
    VcdWriter::Wire a = w.wire("a", Level::low);
    w.upscope();
    // Declaring scopes and wires only fills the buffer; the first write, and so the first error,
    // comes with end_definitions.
    EXPECT_EQ(w.error_number(), 0);
    w.end_definitions();
    EXPECT_EQ(w.error_number(), ENOSPC);
    w.change(1, a, true);
    w.flush();
    // The error stays after further calls, so a caller can ask once at the end.
    EXPECT_EQ(w.error_number(), ENOSPC);
}

}  // namespace
}  // namespace qv
