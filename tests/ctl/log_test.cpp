// The log as a script or a `tail -f` sees it: rows on their schedule, each
// written out at once, lost rows while the part is away, the limits and
// the ways to end it.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/ctl_process.h"
#include "support/sim_control.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::test {
namespace {

const std::string header = "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot";
const Env part{{"QV7734_PORTS", "sim"}};

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, sep))
        parts.push_back(item);
    if (!text.empty() && text.back() == sep)
        parts.emplace_back();
    return parts;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all = split(text, '\n');
    if (!all.empty() && all.back().empty())
        all.pop_back();
    return all;
}

double elapsed(const std::string& row)
{
    return std::stod(split(row, ',').at(1));
}

std::string status(const std::string& row)
{
    return split(row, ',').at(3);
}

// elapsed_s in whole milliseconds (it is written rounded down).
long elapsed_ms(const std::string& row)
{
    return std::lround(elapsed(row) * 1000);
}

// Row k is due at k x S from the first: a log that waited S after each
// reading would fall behind by the reading's time at every row. A reading
// that overran its interval (a slot that had to run to its deadline, or a
// moment the machine spent elsewhere) lets due times pass: the next row is
// due at the first due time after it. Each row is measured from the
// earliest due time the log may have given it, so a late row never makes
// the next one look early.
TEST(Log, FiftyRowsKeepTheirScheduleWithoutDrift)
{
    const Ran ran = run_ctl({"log", "--interval", "0.1", "--count", "50"}, part);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");   // no live status when standard error is not a terminal
    const std::vector<std::string> rows = lines(ran.out);
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows[0], header);
    constexpr long interval_ms = 100;
    std::vector<long> late_ms;
    long due = 0;
    for (size_t k = 0; k < 50; ++k) {
        const std::string& row = rows[k + 1];
        SCOPED_TRACE(row);
        EXPECT_EQ(status(row), "ok");
        EXPECT_EQ(split(row, ',').size(), 15u);
        if (k > 0)
            due = std::max(due + 1, elapsed_ms(rows[k]) / interval_ms + 1);
        late_ms.push_back(elapsed_ms(row) - due * interval_ms);
        EXPECT_GE(late_ms.back(), -1) << "early for its due time " << due * interval_ms << " ms";   // rounded down
    }
    // A busy machine wakes a row late now and then; drift makes every row
    // later than the one before. Ten rows late in a row is drift.
    const long least = *std::min_element(late_ms.end() - 10, late_ms.end());
    EXPECT_LT(least, 10) << "the rows drift: each of the last ten is at least " << least << " ms late";
}

// The part pulled out through the control pipe: lost rows with empty
// readings, on the schedule still, then rows again once it is back.
TEST(Log, LostRowsWhileThePartIsAwayThenOkAgain)
{
    TempPath control("control");
    Env env = part;
    env["QV7734_SIM_CONTROL"] = control.path();
    CtlProcess p({"log", "--interval", "0.1"}, env);
    ASSERT_EQ(p.read_line(), header);
    std::vector<std::string> rows;
    auto next = [&] {
        std::optional<std::string> row = p.read_line();
        EXPECT_TRUE(row.has_value());
        rows.push_back(row.value_or(""));
        return status(rows.back());
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(next(), "ok");
    send_command(control.path(), "remove");
    int lost = 0;
    while (lost < 3 && rows.size() < 40)
        lost += next() == "lost" ? 1 : 0;
    ASSERT_EQ(lost, 3);
    send_command(control.path(), "insert");
    while (next() != "ok" && rows.size() < 60) {
    }
    EXPECT_EQ(status(rows.back()), "ok");
    // A few more, to show the schedule held after the lost rows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next(), "ok");
    p.signal(SIGINT);
    const Ran ran = p.wait();
    EXPECT_EQ(ran.signal, SIGINT) << ran.err;

    bool seen_lost = false;
    bool previous_off = false;
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = split(row, ',');
        ASSERT_EQ(f.size(), 15u);
        // Still on the schedule: each row at a multiple of the interval, or
        // late by a moment the machine spent elsewhere. Such a moment makes
        // one row late; a schedule started afresh after a slow reading makes
        // every row after it late.
        const long late_ms = (elapsed_ms(row) + 1) % 100 - 1;   // rounded down
        const bool off = late_ms >= 30;
        EXPECT_FALSE(off && previous_off) << "this row and the one before are off the schedule";
        previous_off = off;
        if (f[3] == "lost") {
            seen_lost = true;
            EXPECT_TRUE(std::all_of(f.begin() + 4, f.end(), [](const std::string& s) { return s.empty(); }));
        } else {
            EXPECT_EQ(f[4], "21");
        }
    }
    EXPECT_TRUE(seen_lost);
}

TEST(Log, StatusThreeWhenTheLastRowWasLost)
{
    const Ran ran = run_ctl({"log", "--interval", "0.1", "--count", "2"}, {{"QV7734_PORTS", "adapter"}});
    EXPECT_EQ(ran.status, 3);
    const std::vector<std::string> rows = lines(ran.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1].ends_with(",0.000,1,lost,,,,,,,,,,,")) << rows[1];
    EXPECT_EQ(status(rows[2]), "lost");
}

// The first reading at or beyond a limit ends the log after its row, with
// one line naming the reading, the limit and the time.
TEST(Log, LimitEndsWithStatusOne)
{
    struct Case {
        int line;
        std::vector<std::string> limit;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {__LINE__, {"--above", "21"}, 1, "temperature at or above the limit: 21 °C, limit 21 °C, at "},
        {__LINE__, {"--above", "20.5"}, 1, "temperature at or above the limit: 21 °C, limit 20.5 °C, at "},
        {__LINE__, {"--below", "25"}, 1, "temperature at or below the limit: 21 °C, limit 25 °C, at "},
        // With a unit, as set takes a set point.
        {__LINE__, {"--above", "21C"}, 1, "temperature at or above the limit: 21 °C, limit 21 °C, at "},
        {__LINE__, {"--below", "77F"}, 1, "temperature at or below the limit: 21 °C, limit 25 °C, at "},
        {__LINE__, {"--above", "22\u00B0C", "--below", "68F"}, 0, nullptr},
        {__LINE__, {"--above", "22", "--below", "20"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args{"log", "--interval", "0.1", "--count", "3"};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const Ran ran = run_ctl(args, part);
        EXPECT_EQ(ran.status, c.status);
        const std::vector<std::string> rows = lines(ran.out);
        if (!c.said) {
            EXPECT_EQ(rows.size(), 4u);
            EXPECT_EQ(ran.err, "");
            continue;
        }
        ASSERT_EQ(rows.size(), 2u);   // the header and the row that reached it
        const std::string time = split(rows[1], ',')[0];
        EXPECT_EQ(ran.err, std::string("qv7734ctl: ") + c.said + time + "\n");
    }
}

// Ctrl-C and SIGTERM end the log after its last complete row, flushed,
// and then by the same signal, so that a shell's loop or a service manager
// sees the log was stopped.
TEST(Log, StopSignalsEndAfterTheLastCompleteRow)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        CtlProcess p({"log", "--interval", "0.1"}, part);
        ASSERT_EQ(p.read_line(), header);
        ASSERT_TRUE(p.read_line().has_value());
        ASSERT_TRUE(p.read_line().has_value());
        const auto sent = std::chrono::steady_clock::now();
        p.signal(sig);
        const Ran ran = p.wait();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500));
        EXPECT_EQ(ran.signal, sig) << ran.err;
        EXPECT_EQ(ran.err, "");
        ASSERT_TRUE(ran.out.ends_with("\n"));
        for (const std::string& row : lines(ran.out))
            if (row != header) {
                EXPECT_EQ(split(row, ',').size(), 15u) << row;
            }
    }
}

// JSON Lines: the same keys, numbers as numbers, null for a lost reading.
TEST(Log, JsonLinesAndOutputFile)
{
    TempPath file("log.jsonl");
    const Ran ran = run_ctl({"--json", "log", "--interval", "0.1", "--duration", "0.35", "--output", file.path()}, part);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    std::ifstream in(file.path());
    std::string line;
    std::vector<nlohmann::json> rows;
    while (std::getline(in, line))
        rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 4u);   // due at 0, 0.1, 0.2 and 0.3 s
    const nlohmann::json& r = rows[3];
    EXPECT_EQ(r["status"], "ok");
    EXPECT_NEAR(r["elapsed_s"].get<double>(), 0.3, 0.05);
    EXPECT_EQ(r["port"], 1);
    EXPECT_EQ(r["temp_c"], 21);
    EXPECT_EQ(r["temp_f"], 69.8);
    EXPECT_EQ(r["th_c"], 25);
    EXPECT_EQ(r["tl_c"], 18);
    EXPECT_EQ(r["config"], 0xC2);
    EXPECT_EQ(r["pol"], 1);
    EXPECT_EQ(r["oneshot"], 0);
    EXPECT_TRUE(r["time"].get<std::string>().size() == 29) << r["time"];

    const Ran lost = run_ctl({"log", "--format", "jsonl", "--count", "1"}, {{"QV7734_PORTS", "empty"}});
    EXPECT_EQ(lost.status, 3);
    const nlohmann::json row = nlohmann::json::parse(lost.out);
    EXPECT_EQ(row["status"], "lost");
    EXPECT_TRUE(row["temp_c"].is_null());
    EXPECT_TRUE(row["config"].is_null());
    EXPECT_EQ(row["elapsed_s"], 0.0);
}

// A log that stops at its configuration leaves an older file as it was and
// makes none; one that runs starts the file afresh.
TEST(Log, OutputFileIsEmptiedOnlyByALogThatRuns)
{
    TempPath old("old.csv");
    std::ofstream(old.path()) << "last night's log\n";
    const std::string fresh = old.dir() + "/fresh.csv";
    for (const std::string& path : {old.path(), fresh}) {
        const Ran ran = run_ctl({"log", "--count", "1", "--output", path}, {{"QV7734_PORTS", "bogus"}});
        EXPECT_EQ(ran.status, 2);
    }
    EXPECT_EQ(read_text(old.path()), "last night's log\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const Ran ran = run_ctl({"log", "--count", "1", "--output", old.path()}, part);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::ifstream again(old.path());
    std::string first;
    std::getline(again, first);
    EXPECT_EQ(first, header);
}

// Several ports: one row per port at each due time, in the order asked,
// each at the time its reading began (after the silent ports before it);
// a port that is missing or silent gives its lost rows and the others go on.
TEST(Log, OneRowPerPortPerDueTime)
{
    const Ran ran = run_ctl({"--port", "3,2,1", "log", "--interval", "0.1", "--count", "3"},
                            {{"QV7734_PORTS", "sim,empty"}});
    EXPECT_EQ(ran.status, 3) << ran.err;   // the last rows of LPT2 and LPT3 were lost
    EXPECT_EQ(ran.err, "");
    const std::vector<std::string> rows = lines(ran.out);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], header);
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> lpt3 = split(rows[1 + 3 * k], ',');
        const std::vector<std::string> lpt2 = split(rows[2 + 3 * k], ',');
        const std::vector<std::string> lpt1 = split(rows[3 + 3 * k], ',');
        SCOPED_TRACE(rows[1 + 3 * k]);
        EXPECT_EQ(lpt3[2], "3");
        EXPECT_EQ(lpt3[3], "lost");
        EXPECT_EQ(lpt2[2], "2");
        EXPECT_EQ(lpt2[3], "lost");
        EXPECT_EQ(lpt1[2], "1");
        EXPECT_EQ(lpt1[3], "ok");
        EXPECT_EQ(lpt1[4], "21");
        // LPT2 has a port but no part: its link checks run to their deadlines.
        EXPECT_GT(std::stod(lpt1[1]), std::stod(lpt2[1]) + 0.1);
        EXPECT_GE(std::stod(lpt2[1]), std::stod(lpt3[1]));
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A second log on a file that a log is writing stops at once, touching
// nothing; the first one's rows are all there when it ends.
TEST(Log, AFileInUseIsRefusedToASecondLog)
{
    TempPath file("same.csv");
    CtlProcess first({"log", "--interval", "0.1", "--count", "6", "--output", file.path()}, part);
    ASSERT_TRUE(first.wait_for_sleep());
    for (const std::vector<std::string>& second :
         {std::vector<std::string>{"log", "--count", "1", "--output", file.path()},
          std::vector<std::string>{"log", "--count", "1", "--append", "-o", file.path()}}) {
        const Ran ran = run_ctl(second, part);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: in use by another log: " + file.path() + "\n");
    }
    const Ran done = first.wait();
    EXPECT_EQ(done.status, 0) << done.err;
    const std::vector<std::string> rows = lines(file_text(file.path()));
    ASSERT_EQ(rows.size(), 7u) << file_text(file.path());
    EXPECT_EQ(rows.front(), header);
}

// --append adds rows after those of an earlier log of the same kind, with
// no second header; a file that holds something else is left as it is.
TEST(Log, AppendAddsRowsToALogOfTheSameKind)
{
    TempPath csv("log.csv");
    ASSERT_EQ(run_ctl({"log", "--interval", "0.1", "--count", "2", "--append", "-o", csv.path()}, part).status, 0);
    ASSERT_EQ(run_ctl({"log", "--interval", "0.1", "--count", "3", "--append", "-o", csv.path()}, part).status, 0);
    std::vector<std::string> rows = lines(file_text(csv.path()));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front(), header);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), header), 1);

    TempPath jsonl("log.jsonl");
    ASSERT_EQ(run_ctl({"--json", "log", "--interval", "0.1", "--count", "1", "-o", jsonl.path()}, part).status, 0);
    ASSERT_EQ(run_ctl({"log", "--format", "jsonl", "--count", "1", "--append", "-o", jsonl.path()}, part).status, 0);
    EXPECT_EQ(lines(file_text(jsonl.path())).size(), 2u);

    // Another kind of log, or not a log at all: status 2, the file as it was.
    TempPath other("notes.txt");
    std::ofstream(other.path()) << "shopping list\n";
    const struct {
        std::string path;
        std::vector<std::string> args;
    } refused[] = {
        {csv.path(), {"--json", "log", "--count", "1", "--append", "-o", csv.path()}},
        {jsonl.path(), {"log", "--count", "1", "--append", "-o", jsonl.path()}},
        {other.path(), {"log", "--count", "1", "--append", "-o", other.path()}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        const std::string before = file_text(r.path);
        const Ran ran = run_ctl(r.args, part);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: --append: the file holds another kind of log or none: " + r.path + "\n");
        EXPECT_EQ(file_text(r.path), before);
    }
}

}  // namespace
}  // namespace qv::test
