// Where the log writes its rows: a link only where the user owns it and
// the file, never another user's file nor another file of the same run, a
// pipe only once someone reads it, whole rows up to a full disk or the
// file size limit, and appended rows on a line of their own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <sstream>

#include "ctl/ctl_process.h"
#include "ctl/file_kinds.h"
#include "support/shell_command.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::test {
namespace {

const std::string header = "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot";
const Env part{{"QV7734_PORTS", "sim"}};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> all;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

size_t fields(const std::string& line)
{
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// A log of header and rows, each whole.
void expect_whole_rows(const std::string& text)
{
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> all = lines_of(text);
    EXPECT_EQ(all.front(), header);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(fields(all[i]), 15u) << "line " << i + 1 << ": " << all[i];
}

// Whether process `pid` holds `path` open.
bool has_open(pid_t pid, const std::string& path)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(fds, ignored))
        if (std::filesystem::read_symlink(e.path(), ignored) == path)
            return true;
    return false;
}

class LogOutput : public testing::TestWithParam<Who> {};

// Each kind of file the name may lead to, and what is refused.
TEST_P(LogOutput, EachKindOfFile)
{
    RunAs r(GetParam());
    if (!r.skip.empty())
        GTEST_SKIP() << r.skip;
    const std::vector<std::string> log{"log", "--interval", "0.1", "--count", "2"};
    const auto run_log = [&](const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> args = log;
        args.insert(args.end(), {"--output", name});
        args.insert(args.end(), more.begin(), more.end());
        return run_ctl(args, part, r.launch);
    };

    // A link of the user's to a file of the user's: written through.
    const std::string mine = r.file("mine.csv", "");
    const std::string link = r.dir.dir() + "/link.csv";
    ASSERT_EQ(::symlink("mine.csv", link.c_str()), 0);
    r.give(link);
    Ran ran = run_log(link);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(kind_of(link), "link");
    EXPECT_EQ(lines_of(read_text(mine)).size(), 3u);

    // "-" and standard output's own name are standard output.
    for (const std::string name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        const std::set<std::string> before = names_under(r.dir.dir());
        ran = run_log(name);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(lines_of(ran.out).size(), 3u);
        EXPECT_EQ(names_under(r.dir.dir()), before);
    }
    EXPECT_EQ(kind_of("/dev/stdout"), "link");
    ran = run_log("/dev/null");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(kind_of("/dev/null"), "char");

    // A pipe waits for its reader, with --append as without.
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "--append" : "");
        const std::string fifo = r.dir.dir() + "/pfifo";
        ::unlink(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        r.give(fifo);
        std::vector<std::string> args = log;
        args.insert(args.end(), {"--output", fifo});
        if (append)
            args.push_back("--append");
        CtlProcess p(args, part, r.launch);
        ASSERT_TRUE(p.wait_for_sleep());
        // Still in its open of the pipe: no file of it open yet, no row written.
        EXPECT_EQ(p.state(), 'S') << "ended with no reader";
        EXPECT_FALSE(has_open(p.pid(), fifo)) << "writes into the pipe with no reader";
        const std::string got = read_text(fifo);
        ran = p.wait();
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(lines_of(got).size(), 3u) << got;
        EXPECT_EQ(kind_of(fifo), "fifo");
    }

    if (!r.stranger())
        GTEST_SKIP() << "needs root to make another user's link and file";
    const std::string keep = r.file("precious", "keep me\n");
    const std::string planted = r.strangers_link("planted.csv", "precious");
    const std::string theirs = r.strangers_file("theirs.csv", "their log\n");
    const struct {
        int line;
        std::string name, said;
        std::vector<std::string> more;
    } refused[] = {
        {__LINE__, planted, "the symbolic link belongs to another user", {}},
        {__LINE__, theirs, "the file belongs to another user", {}},
        {__LINE__, theirs, "the file belongs to another user", {"--append"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        ran = run_log(c.name, c.more);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: cannot write the log: " + c.name + ": " + c.said + "\n");
    }
    EXPECT_EQ(read_text(keep), "keep me\n");
    EXPECT_EQ(read_text(theirs), "their log\n");
}

INSTANTIATE_TEST_SUITE_P(Users, LogOutput, testing::Values(Who::root, Who::user),
                         [](const testing::TestParamInfo<Who>& p) { return who_name(p.param); });

// A file of the same run is never the log: the kept bench, its lock and
// temporary file, the trace, the control pipe, by any name.
TEST(LogOutputRun, AnotherFileOfTheRunIsRefused)
{
    TempPath dir("st");
    const std::string st = dir.path();
    const std::string trace = dir.dir() + "/x.csv";
    const std::string control = dir.dir() + "/control";
    const std::string state_link = dir.dir() + "/st-link";
    ASSERT_EQ(::symlink("st", state_link.c_str()), 0);
    Env env = part;
    env["QV7734_SIM_STATE"] = st;
    ASSERT_EQ(run_ctl({"set", "th", "30"}, env).status, 0);
    const std::string kept = read_text(st);
    ASSERT_FALSE(kept.empty());
    env["QV7734_TRACE"] = trace;
    env["QV7734_SIM_CONTROL"] = control;
    const struct {
        int line;
        std::string name, said;
    } cases[] = {
        {__LINE__, st, "QV7734_SIM_STATE"},
        {__LINE__, state_link, "QV7734_SIM_STATE"},
        {__LINE__, st + ".lock", "the lock of QV7734_SIM_STATE"},
        {__LINE__, st + ".tmp", "the temporary file of QV7734_SIM_STATE"},
        {__LINE__, trace, "QV7734_TRACE"},
        {__LINE__, control, "QV7734_SIM_CONTROL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::set<std::string> before = names_under(dir.dir());
        const Ran ran = run_ctl({"log", "--count", "2", "--output", c.name}, env);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: cannot write the log: " + c.name + ": the same file as " + c.said + "\n");
        EXPECT_EQ(names_under(dir.dir()), before);
        EXPECT_EQ(read_text(st), kept);
    }
    // The bench's own files apart from one another: the trace is not the kept bench.
    Env twice = part;
    twice["QV7734_SIM_STATE"] = st;
    twice["QV7734_TRACE"] = st;
    const Ran ran = run_ctl({"get", "temp"}, twice);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "qv7734ctl: QV7734_TRACE: " + st + ": the same file as QV7734_SIM_STATE\n");
    EXPECT_EQ(read_text(st), kept);
}

// The file size limit (ulimit -f) ends the log on its last whole row with
// status 2 and a message, not by SIGXFSZ; the trace ends on a whole step.
TEST(LogOutputRun, TheFileSizeLimitEndsOnWholeRows)
{
    TempPath dir("lim.csv");
    const Ran ran = run_ctl({"log", "--interval", "0.1", "--count", "20", "--output", dir.path()}, part,
                            Launch{.user = std::nullopt, .file_size_limit = 1024});
    EXPECT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "qv7734ctl: cannot write the log: " + dir.path() + ": File too large\n");
    const std::string text = read_text(dir.path());
    EXPECT_LE(text.size(), 1024u);
    EXPECT_GT(text.size(), 1024u - 100);
    expect_whole_rows(text);

    const std::string trace = dir.dir() + "/t.vcd";
    Env env = part;
    env["QV7734_TRACE"] = trace;
    const Ran traced = run_ctl({"log", "--interval", "0.1", "--count", "3"}, env,
                               Launch{.user = std::nullopt, .file_size_limit = 4096});
    EXPECT_EQ(traced.signal, 0);
    EXPECT_EQ(traced.status, 2);
    EXPECT_EQ(traced.err, "qv7734ctl: QV7734_TRACE: cannot write " + trace + ": File too large\n");
    EXPECT_LE(std::filesystem::file_size(trace), 4096u);
    EXPECT_NO_THROW(parse_vcd(read_text(trace)));
}

// A full disk (a small tmpfs, mounted in a namespace of its own) ends the
// log on a whole row, with status 2.
TEST(LogOutputRun, AFullDiskEndsOnAWholeRow)
{
    TempPath dir("full");
    ASSERT_EQ(::mkdir(dir.path().c_str(), 0700), 0);
    // One page left for the log, filled to a row or two short of its end.
    std::string log = header + "\n";
    while (log.size() < 4096 - 150)
        log += "2026-12-24T10:00:00.000+01:00,0.000,1,ok,21,69.8,25,18,0xC2,1,0,0,0,1,0\n";
    const std::string seed = dir.dir() + "/seed.csv";
    std::ofstream(seed) << log;
    const std::string script =
        std::string(::geteuid() == 0 ? "unshare -m" : "unshare -rm") + " sh -c '"
        "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; "
        "cp \"$1\" \"$0/log.csv\"; head -c 61440 /dev/zero > \"$0/filler\" 2>/dev/null; "
        "\"$2\" log --interval 0.1 --count 60 --append -o \"$0/log.csv\" 2>&1; echo status=$?; "
        "echo ---; cat \"$0/log.csv\"' '" + dir.path() + "' '" + seed + "' '" QV7734CTL_BINARY "' 2>&1";
    const ShellResult r = run_shell("env QV7734_PORTS=sim " + script);
    const size_t cut = r.out.find("---\n");
    if (cut == std::string::npos)
        GTEST_SKIP() << "cannot mount a tmpfs in a namespace of its own here: " << r.out;
    EXPECT_EQ(r.out.substr(0, cut),
              "qv7734ctl: cannot write the log: " + dir.path() + "/log.csv: No space left on device\nstatus=2\n");
    const std::string text = r.out.substr(cut + 4);
    EXPECT_GT(text.size(), log.size());
    expect_whole_rows(text);
}

// --append onto a log whose last row was cut (by an older program, or an
// editor) starts the new rows on a line of their own and leaves the cut
// row as it is.
TEST(LogOutputRun, AppendStartsOnANewLine)
{
    TempPath dir("cut.csv");
    const std::string cut_row = "2026-12-24T10:00:00.000+01:00,0.000,1,ok,21,69.8,25,18,0xC2,1,0,0";
    std::ofstream(dir.path()) << header << "\n" << cut_row;
    const Ran ran = run_ctl({"log", "--count", "2", "--append", "-o", dir.path()}, part);
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> all = lines_of(read_text(dir.path()));
    ASSERT_EQ(all.size(), 4u) << read_text(dir.path());
    EXPECT_EQ(all[1], cut_row);
    EXPECT_EQ(fields(all[2]), 15u);
    EXPECT_EQ(fields(all[3]), 15u);
}

}  // namespace
}  // namespace qv::test
