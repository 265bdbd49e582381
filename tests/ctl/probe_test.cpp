// qv7734ctl probe: the verdict it draws from what it measured, and the
// command on the built-in bench as a script runs it: what it prints, its
// exit status, and that it only reads the part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/ctl_process.h"
#include "ctl/probe/probe.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::test {
namespace {

using ctl::ProbeReport;
using ctl::Spread;

// Builds a Spread in member order count, min, median, max. The count is fixed at 10, so a case
// states just the three times.
Spread spread(uint64_t min, uint64_t median, uint64_t max)
{
    return {10, min, median, max};
}

// A port on which every handshake was seen: each case changes what it needs.
ProbeReport healthy()
{
    // The counters not set here, missed, resets_unanswered and set_point_disagreements, must start
    // at zero. The verdicts below rely on it: three unanswered resets added to the 100 answered
    // ones read as "3 of 103".
    ProbeReport r;
    // Nanoseconds, while the slot times below are microseconds. The verdict prints this value as
    // 2.100 us.
    r.access_ns = 2100;
    for (ctl::SlotTimes& k : r.kinds) {
        k.slots = 100;
        // The largest take is already over the 10 us that the verdict allows an adapter, yet this
        // report must still follow, because the median of 2 us is what gets judged.
        k.take_us = spread(2, 2, 40);
        k.handshake_us = spread(8, 9, 60);
    }
    r.resets_answered = 100;
    r.reads = 50;
    return r;
}

// Batches timed while another program had the processor only come out
// slower: a low percentile keeps them from the cost (a mean gave 5.3 us
// and 13.2 us under load for a port of 3 us).
TEST(ProbeAccess, TheCostIsALowPercentileOfTheBatches)
{
    struct Case {
        int line;
        std::vector<double> batches;
        double cost;
    };
    // Indexes 0, 3, 6 and so on to 18 are slowed, which is 7 batches of 20. The mean would be (13
    // * 3000 + 7 * 13000) / 20 = 6500, while the expected cost stays 3000.
    std::vector<double> loaded(20, 3000.0);
    for (size_t i = 0; i < loaded.size(); i += 3)
        loaded[i] = 13'000;
    // Half of them slowed, the fastest a shade under the usual.
    std::vector<double> busy(20, 9000.0);
    // Sorted, this is 2900 once, 3000 nine times, then 9000 ten times. The minimum would give 2900
    // and the mean of the two middle values 6000, so the expected 3000 pins the percentile between
    // those two choices.
    for (size_t i = 0; i < 10; ++i)
        busy[i] = i == 0 ? 2900 : 3000;
    // The last two rows are the edges: a single batch is its own cost, and no batches at all give
    // 0 instead of an access past the end.
    const Case cases[] = {
        {__LINE__, std::vector<double>(20, 3000.0), 3000},
        {__LINE__, loaded, 3000},
        {__LINE__, busy, 3000},
        {__LINE__, {40}, 40},
        {__LINE__, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(ctl::typical_access_ns(c.batches), c.cost);
    }
}

TEST(ProbeVerdict, FollowsFromWhatWasMeasured)
{
    // A case is a change to a healthy report plus the outcome judge() must write into it. The
    // lambdas capture nothing, so they convert to the plain function pointer. starts is a prefix,
    // which leaves the rest of the verdict's wording free.
    struct Case {
        int line;
        const char* name;
        void (*change)(ProbeReport&);
        bool follows;
        const char* starts;
    };
    const Case cases[] = {
        {__LINE__, "every handshake seen", [](ProbeReport&) {}, true, "follows: every handshake seen (a port access takes 2.100 us)"},
        {__LINE__, "bit handshakes between looks",
         [](ProbeReport& r) { r.kinds[3].missed = 40; }, true, "follows: 40 handshakes came and went between two looks"},
        {__LINE__, "a slow answer now and then is the program away",
         [](ProbeReport& r) { r.kinds[1].take_us = spread(2, 2, 4000); }, true, "follows: every handshake seen"},
        {__LINE__, "a slow adapter",
         [](ProbeReport& r) { r.kinds[2].take_us = spread(30, 40, 90); }, false,
         "cannot follow: the adapter takes 40 us to answer a strobe, more than the 10 us"},
        {__LINE__, "a take of one slow access is the access",
         [](ProbeReport& r) {
             // One access takes 20000 ns, which is 20 us, and the median take is the same 20 us.
             // That is over the 10 us limit, but an answer cannot be seen sooner than one access,
             // so the adapter must not be blamed.
             r.access_ns = 20'000;
             r.kinds[2].take_us = spread(20, 20, 50);
         },
         true, "follows: every handshake seen (a port access takes 20.000 us)"},
        {__LINE__, "resets unanswered now and then",
         [](ProbeReport& r) { r.resets_unanswered = 3; }, false,
         "cannot follow reliably: 3 of 103 resets unanswered, 0 set-point reads disagreed; check the cable"},
        {__LINE__, "set points that read differently",
         [](ProbeReport& r) {
             // Missed handshakes alone still follow, as the case with 40 of them shows. Here the
             // disagreements decide the verdict, and the 5 missed handshakes are added to its
             // text.
             r.set_point_disagreements = 2;
             r.kinds[3].missed = 5;
         },
         false, "cannot follow reliably: 0 of 100 resets unanswered, 2 set-point reads disagreed; 5 handshakes"},
        {__LINE__, "every reset missed on a port whose looks are as long as a handshake",
         [](ProbeReport& r) {
             // A look of 20 us is longer than the 9 us median handshake, so a handshake can begin
             // and end unseen. With resets missed as well, the silence is put down to the port's
             // speed and not to an absent part.
             r.access_ns = 20'000;
             r.resets_answered = 0;
             r.resets_unanswered = 10;
             r.kinds[0].missed = 30;
         },
         false, "cannot follow: the resets' handshakes came and went between two looks"},
        {__LINE__, "every reset missed on a fast port is the program away from an empty one",
         [](ProbeReport& r) {
             // No reset is answered and some handshakes are missed, as in the case before, but the
             // access time stays at 2.1 us. Looks that short would normally catch a 9 us
             // handshake, so the verdict is that nothing answers.
             r.resets_answered = 0;
             r.resets_unanswered = 2;
             r.kinds[0].missed = 6;
         },
         false, "no answer: nothing on this port answers a reset"},
        {__LINE__, "nothing answers",
         [](ProbeReport& r) {
             r.resets_answered = 0;
             r.resets_unanswered = 10;
         },
         false, "no answer: nothing on this port answers a reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.name);
        // A fresh report for each case keeps one change from leaking into the next.
        ProbeReport r = healthy();
        c.change(r);
        ctl::judge(r);
        EXPECT_EQ(r.follows, c.follows);
        EXPECT_TRUE(r.verdict.starts_with(c.starts)) << r.verdict;
        // The command prints the verdict as the last line of its report, and the bench test below
        // counts exactly ten lines, so a line break inside it would break that layout.
        EXPECT_EQ(r.verdict.find('\n'), std::string::npos);
    }
}

// The input is deliberately out of order: 9, 1, 5, 3, 7 sorts to 1, 3, 5, 7, 9, so the median is 5
// and is not simply the middle element by luck of a sorted list. An empty input must give a count
// of 0.
TEST(ProbeVerdict, SpreadIsSmallestMedianLargest)
{
    const Spread none = ctl::spread_of({});
    EXPECT_EQ(none.count, 0u);
    const Spread s = ctl::spread_of({9, 1, 5, 3, 7});
    EXPECT_EQ(std::tie(s.count, s.min, s.median, s.max), std::make_tuple(size_t{5}, uint64_t{1}, uint64_t{5}, uint64_t{9}));
}

// Splits at newlines without adding an empty line for a final one: "a\nb\n" gives a and b. Text
// after the last newline is kept too, since substr cuts the oversized length at the end of the
// text. Empty lines in the middle stay, so line counts remain exact.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// On the built-in bench the adapter latches its handshake: every one seen,
// and every reset answered.
TEST(Probe, OnTheBuiltInBenchFollowsAndOnlyReads)
{
    TempPath trace("bus.vcd");
    const Ran ran = run_ctl({"probe", "--seconds", "0.3"}, {{"QV7734_PORTS", "sim"}, {"QV7734_TRACE", trace.path()}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    const std::vector<std::string> lines = lines_of(ran.out);
    // An assertion that stops the test, because the checks below index up to lines[9].
    ASSERT_EQ(lines.size(), 10u) << ran.out;
    EXPECT_TRUE(lines[0].starts_with("port LPT1 0x378 sim, 0.3 s")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("access ")) << lines[1];
    const char* kinds[] = {"reset  slots ", "write0 slots ", "write1 slots ", "read   slots "};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines[2 + i].starts_with(kinds[i])) << lines[2 + i];
        EXPECT_TRUE(lines[2 + i].ends_with(" missed 0")) << lines[2 + i];
        EXPECT_EQ(lines[2 + i].find("take -"), std::string::npos) << lines[2 + i];
    }
    EXPECT_TRUE(lines[6].starts_with("resets answered ") && lines[6].ends_with(" unanswered 0")) << lines[6];
    EXPECT_EQ(lines[7], "deadlines renewed 0");
    EXPECT_TRUE(lines[8].ends_with(" set-point disagreements 0")) << lines[8];
    EXPECT_TRUE(lines[9].starts_with("follows: every handshake seen (a port access takes ")) << lines[9];

    // The trace is read after run_ctl has returned, so the process has ended and its bus record
    // can be decoded as a whole.
    const std::vector<std::string> seen = decode_transactions(decode_slots(parse_vcd(read_text(trace.path())), "lpt1"));
    // Without a minimum number of transactions, the loop below would pass on an empty trace and
    // prove nothing about reading only.
    ASSERT_GT(seen.size(), 20u);
    for (const std::string& t : seen) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(t.starts_with("write") || t.starts_with("mode") || t.starts_with("slots"));
        // This is a list of permitted opcodes, so a probe that starts sending another one fails
        // here until the list is extended.
        if (t.starts_with("opcode ")) {
            EXPECT_TRUE(t == "opcode AA" || t == "opcode AC" || t == "opcode A1" || t == "opcode A2");
        }
    }
}

TEST(Probe, JsonIsOneObject)
{
    const Ran ran = run_ctl({"--json", "probe", "--seconds", "0.2"}, {{"QV7734_PORTS", "sim"}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The first newline must also be the last character, so the object sits on one line and a
    // script can read it as such.
    ASSERT_EQ(ran.out.find('\n'), ran.out.size() - 1) << ran.out;
    const nlohmann::json j = nlohmann::json::parse(ran.out);
    EXPECT_EQ(j["port"], 1);
    EXPECT_EQ(j["base"], 0x378);
    EXPECT_GT(j["access_ns"].get<double>(), 0);
    for (const char* kind : {"reset", "write0", "write1", "read"}) {
        SCOPED_TRACE(kind);
        const nlohmann::json& k = j["slots"][kind];
        EXPECT_GT(k["slots"].get<int>(), 0);
        EXPECT_LE(k["take_us"]["min"].get<int>(), k["take_us"]["median"].get<int>());
        EXPECT_LE(k["handshake_us"]["median"].get<int>(), k["handshake_us"]["max"].get<int>());
        EXPECT_EQ(k["missed"], 0);
    }
    EXPECT_EQ(j["resets_unanswered"], 0);
    EXPECT_EQ(j["follows"], true);
    EXPECT_TRUE(j["verdict"].get<std::string>().starts_with("follows: "));
}

// Nothing answering: the verdict says so, with status 3, in bounded time;
// no port, or a bad --seconds, ends before the probe.
TEST(Probe, WhatItSaysWhenItCannotFollow)
{
    // The expected text is compared whole with the last line of one stream. Status 3 goes with a
    // port that is absent or does not answer, and status 2 with a bad command line.
    struct Case {
        int line;
        std::vector<std::string> args;
        Env env;
        int status;
        std::string last_line;   // of standard output, or the message
    };
    const Case cases[] = {
        {__LINE__, {"probe", "--seconds", "0.2"}, {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "mode=thermostat"}}, 3,
         "no answer: nothing on this port answers a reset; check the port number (qv7734ctl detect), the cable, the "
         "adapter's power and the part in its socket"},
        {__LINE__, {"probe", "--seconds", "0.2"}, {{"QV7734_PORTS", "empty"}}, 3,
         "no answer: nothing on this port answers a reset; check the port number (qv7734ctl detect), the cable, the "
         "adapter's power and the part in its socket"},
        {__LINE__, {"probe"}, {{"QV7734_PORTS", "none"}}, 3, "qv7734ctl: no such port: LPT1"},
        {__LINE__, {"probe", "--seconds", "0"}, {{"QV7734_PORTS", "sim"}}, 2,
         "qv7734ctl: --seconds: not a number of seconds above 0, up to 1000000000: 0"},
        {__LINE__, {"probe", "extra"}, {{"QV7734_PORTS", "sim"}}, 2, "qv7734ctl: probe: unexpected argument: extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const Ran ran = run_ctl(c.args, c.env);
        EXPECT_EQ(ran.status, c.status);
        // The expected text itself selects the stream: messages that begin with the program's name
        // go to standard error, and verdicts go to standard output. The "no answer" text mentions
        // the program further in, but does not begin with it.
        const std::string& text = c.last_line.starts_with("qv7734ctl: ") ? ran.err : ran.out;
        const std::vector<std::string> lines = lines_of(text);
        // back() on an empty vector is undefined, so the test stops here and shows both streams.
        ASSERT_FALSE(lines.empty()) << ran.out << ran.err;
        EXPECT_EQ(lines.back(), c.last_line);
    }
}

}  // namespace
}  // namespace qv::test
