// Where plot puts its chart, for each kind of file the name may lead to,
// run as root and as a normal user: nothing of the user's is replaced but
// a chart, nothing is made or left beside it, and the log is never its
// own chart.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "ctl/ctl_process.h"
#include "ctl/file_kinds.h"
#include "support/text_file.h"

namespace qv::test {
namespace {

// Every run on this log must end with exactly the expected stderr, and plot reports lines it skips
// there, so each row here has to be a good one. The tests also compare the log with this text
// afterwards, to show that plot did not write to it.
const std::string log_text = "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot\n"
                             "2026-12-24T10:00:00.000+01:00,0.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n"
                             "2026-12-24T10:00:01.000+01:00,1.000,1,ok,21,69.8,25,18,0xC2,1,0,0,0,1,0\n";

// Both ends are tested: a chart cut short lacks the closing tag and its newline, and the "old
// chart" text fails at the start.
bool is_chart(const std::string& text)
{
    return text.starts_with("<?xml") && text.ends_with("</svg>\n");
}

class PlotOutput : public testing::TestWithParam<Who> {};

// One name given to -o and what must come of it. With the defaults, a case expects no new name in
// the directory and has no check of its own.
struct Case {
    int line;
    const char* what;
    // Makes what the name leads to; the name.
    std::function<std::string(RunAs&)> make;
    int status;
    std::string said;                       // after "cannot write the chart: NAME: "
    // Paths are relative to the directory and reach into subdirectories, as in real/chart.svg.
    std::set<std::string> made = {};        // names the run adds under the directory
    std::function<void(RunAs&, const std::string& name, const Ran&)> check = {};
};

TEST_P(PlotOutput, EachKindOfFile)
{
    // A reader of the pipe case, let go if plot never opens the pipe.
    std::future<std::string> reader;
    // Empty except during the pipe case, which is how the loop knows whether a reader may need
    // letting go.
    std::string fifo;
    const Case cases[] = {
        {__LINE__, "the log itself", [](RunAs& r) { return r.dir.dir() + "/log.csv"; }, 2, "the same file as the log"},
        {__LINE__, "the log through a link",
         [](RunAs& r) {
             // The link's target is relative, so it resolves from the link's own directory,
             // whatever directory plot runs in.
             const std::string name = r.dir.dir() + "/self.svg";
             EXPECT_EQ(::symlink("log.csv", name.c_str()), 0);
             r.give(name);
             return name;
         },
         2, "the same file as the log"},
        {__LINE__, "the log by a second name",
         [](RunAs& r) {
             const std::string name = r.dir.dir() + "/hard.svg";
             // A hard link is the same inode under another name: there is no link to follow and
             // the paths differ, so the file's identity has to give it away.
             EXPECT_EQ(::link((r.dir.dir() + "/log.csv").c_str(), name.c_str()), 0);
             return name;
         },
         2, "the same file as the log"},
        {__LINE__, "a link to a chart not made yet",
         [](RunAs& r) {
             ::mkdir((r.dir.dir() + "/real").c_str(), 0755);
             r.give(r.dir.dir() + "/real");
             const std::string name = r.dir.dir() + "/link.svg";
             // The link dangles, but the directory it points into exists. The chart must therefore
             // appear as real/chart.svg, while link.svg is already there before the run.
             EXPECT_EQ(::symlink("real/chart.svg", name.c_str()), 0);
             r.give(name);
             return name;
         },
         0, "", {"real/chart.svg"},
         [](RunAs& r, const std::string& name, const Ran&) {
             // Renaming a finished chart onto the given name would leave a plain file here in
             // place of the link.
             EXPECT_EQ(kind_of(name), "link");
             EXPECT_TRUE(is_chart(read_text(r.dir.dir() + "/real/chart.svg")));
         }},
        {__LINE__, "a link to an older chart of mode 640",
         [](RunAs& r) {
             ::mkdir((r.dir.dir() + "/real").c_str(), 0755);
             r.give(r.dir.dir() + "/real");
             r.file("real/old.svg", "old chart", 0640);
             const std::string name = r.dir.dir() + "/link.svg";
             EXPECT_EQ(::symlink("real/old.svg", name.c_str()), 0);
             r.give(name);
             return name;
         },
         0, "", {},
         [](RunAs& r, const std::string& name, const Ran&) {
             EXPECT_EQ(kind_of(name), "link");
             EXPECT_TRUE(is_chart(read_text(r.dir.dir() + "/real/old.svg")));
             // A chart put in as a new file would get its mode from the umask, so the older file's
             // mode has to be carried over.
             EXPECT_EQ(mode_of(r.dir.dir() + "/real/old.svg"), 0640u);
         }},
        {__LINE__, "an older chart of mode 600", [](RunAs& r) { return r.file("priv.svg", "old chart", 0600); }, 0, "", {},
         [](RunAs&, const std::string& name, const Ran&) {
             EXPECT_EQ(kind_of(name), "file");
             EXPECT_TRUE(is_chart(read_text(name)));
             EXPECT_EQ(mode_of(name), 0600u);
         }},
        {__LINE__, "a new chart", [](RunAs& r) { return r.dir.dir() + "/new.svg"; }, 0, "", {"new.svg"},
         [](RunAs&, const std::string& name, const Ran&) { EXPECT_TRUE(is_chart(read_text(name))); }},
        {__LINE__, "a pipe with a reader",
         [&](RunAs& r) {
             fifo = r.dir.dir() + "/pfifo";
             ::mkfifo(fifo.c_str(), 0600);
             r.give(fifo);
             // Opening a pipe to read blocks until a writer opens it, hence the thread, started
             // before plot runs. The path is copied because the loop clears fifo later.
             reader = std::async(std::launch::async, [path = fifo] { return read_text(path); });
             return fifo;
         },
         0, "", {},
         [&](RunAs&, const std::string& name, const Ran&) {
             EXPECT_EQ(kind_of(name), "fifo");
             // The wait is bounded so that get() cannot hang. If it fails, the assertion leaves
             // just this lambda and the future stays valid for the loop to wait on.
             ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
             EXPECT_TRUE(is_chart(reader.get()));
         }},
        {__LINE__, "the null device", [](RunAs&) { return std::string("/dev/null"); }, 0, "", {},
         [](RunAs&, const std::string& name, const Ran&) { EXPECT_EQ(kind_of(name), "char"); }},
        {__LINE__, "a full device", [](RunAs&) { return std::string("/dev/full"); }, 2, "No space left on device", {},
         [](RunAs&, const std::string& name, const Ran&) { EXPECT_EQ(kind_of(name), "char"); }},
        {__LINE__, "standard output by its name", [](RunAs&) { return std::string("/dev/stdout"); }, 0, "", {},
         [](RunAs&, const std::string& name, const Ran& ran) {
             EXPECT_EQ(kind_of(name), "link");
             EXPECT_TRUE(is_chart(ran.out));
         }},
        {__LINE__, "a directory",
         [](RunAs& r) {
             ::mkdir((r.dir.dir() + "/charts").c_str(), 0755);
             r.give(r.dir.dir() + "/charts");
             return r.dir.dir() + "/charts";
         },
         2, "Is a directory"},
    };
    const Who who = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << ": " << c.what);
        // Each case gets its own RunAs: two of them make real and link.svg, and the second would
        // fail on leftovers of the first.
        RunAs r(who);
        if (!r.skip.empty())
            GTEST_SKIP() << r.skip;
        const std::string log = r.file("log.csv", log_text);
        // The log must exist by now, since one case hard-links it. The names are listed after this
        // step, so that what the case makes is not taken for something plot added.
        const std::string name = c.make(r);
        const std::set<std::string> before = names_under(r.dir.dir());
        const Ran ran = run_ctl({"plot", log, "-o", name}, {}, r.launch);
        if (!fifo.empty() && reader.valid() && reader.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            // Let the reader go, so that the failure is told rather than waited for.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open fails when nobody is reading. When it succeeds, closing at once
            // gives the reader end of file, and it adds no bytes if the reader is still emptying
            // the pipe after a good run.
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_EQ(ran.status, c.status) << ran.err;
        // With nothing to be said, stderr must be empty, so a stray warning fails the case too.
        EXPECT_EQ(ran.err, c.said.empty() ? "" : "qv7734ctl: cannot write the chart: " + name + ": " + c.said + "\n");
        EXPECT_EQ(read_text(log), log_text);
        std::set<std::string> expected = before;
        expected.insert(c.made.begin(), c.made.end());
        // Equality catches both a leftover temporary file and a lost name. For "a new chart" the
        // set is what was there plus new.svg; for a refusal it is unchanged.
        EXPECT_EQ(names_under(r.dir.dir()), expected);
        // An empty std::function throws when called, and several cases have no check.
        if (c.check)
            c.check(r, name, ran);
        // Still valid here when the check returned before get().
        if (reader.valid())
            reader.wait();
        fifo.clear();
    }
}

// A device node of one's own, and what another user has made: a link
// planted in a shared directory, a file. Only root can make these.
TEST_P(PlotOutput, DevicesAndWhatIsAnotherUsers)
{
    RunAs r(GetParam());
    if (!r.skip.empty())
        GTEST_SKIP() << r.skip;
    if (!r.stranger())
        GTEST_SKIP() << "needs root to make a device node and another user's files";
    const std::string log = r.file("log.csv", log_text);
    // The planted link leads here, so this text shows whether plot wrote through it.
    const std::string keep = r.file("precious", "keep me");

    const std::string mynull = r.dir.dir() + "/mynull";
    ASSERT_EQ(::mknod(mynull.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    // mknod's mode is cut by the umask: under 022 the node would be 0644, and a normal user could
    // not write to it.
    ASSERT_EQ(::chmod(mynull.c_str(), 0666), 0);
    const Ran ran = run_ctl({"plot", log, "-o", mynull}, {}, r.launch);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Still a device: the chart went into the node and did not replace it.
    EXPECT_EQ(kind_of(mynull), "char");

    // The target is made the same way as the log, so the refusal rests on who owns the link.
    const std::string link = r.strangers_link("theirs.svg", "precious");
    const std::string file = r.strangers_file("their.svg", "their chart");
    const struct {
        int line;
        std::string name, said;
    } refused[] = {
        {__LINE__, link, "the symbolic link belongs to another user"},
        {__LINE__, file, "the file belongs to another user"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        const std::set<std::string> before = names_under(r.dir.dir());
        const Ran refusal = run_ctl({"plot", log, "-o", c.name}, {}, r.launch);
        EXPECT_EQ(refusal.status, 2);
        EXPECT_EQ(refusal.err, "qv7734ctl: cannot write the chart: " + c.name + ": " + c.said + "\n");
        EXPECT_EQ(names_under(r.dir.dir()), before);
    }
    EXPECT_EQ(read_text(keep), "keep me");
    EXPECT_EQ(read_text(file), "their chart");
}

INSTANTIATE_TEST_SUITE_P(Users, PlotOutput, testing::Values(Who::root, Who::user),
                         [](const testing::TestParamInfo<Who>& p) { return who_name(p.param); });

// At the file size limit the chart is not put in place: the older one
// stays, and no temporary file is left.
TEST(PlotOutputLimit, FileTooLargeKeepsTheOlderChart)
{
    TempPath dir("log.csv");
    std::ofstream(dir.path()) << log_text;
    const std::string chart = dir.dir() + "/chart.svg";
    std::ofstream(chart) << "old chart";
    // The chart has to be larger than these 1024 bytes for the limit to be met.
    const Ran ran = run_ctl({"plot", dir.path(), "-o", chart}, {}, Launch{.user = std::nullopt, .file_size_limit = 1024});
    EXPECT_EQ(ran.status, 2);
    // Passing the limit raises SIGXFSZ, which kills a process by default. No signal means plot
    // lived to report the failed write and tidy up.
    EXPECT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.err, "qv7734ctl: cannot write the chart: " + chart + ": File too large\n");
    // Writing straight into the older chart would have truncated it before the limit was reached.
    EXPECT_EQ(read_text(chart), "old chart");
    EXPECT_EQ(names_under(dir.dir()), (std::set<std::string>{"log.csv", "chart.svg"}));
}

}  // namespace
}  // namespace qv::test
