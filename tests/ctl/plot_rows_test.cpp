// A log that is not perfect still gives its chart: a row cut by a full
// disk, a line of garbage, a time that is no time are skipped and counted;
// a stretch with no rows breaks the lines; a log of nothing but an outage
// shows the outage.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ctl/ctl_process.h"
#include "ctl/plot/plot_data.h"
#include "ctl/plot/plot_svg.h"
#include "support/occurrences.h"
#include "support/temp_path.h"

namespace qv::test {
namespace {

const std::string header = "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot\n";
constexpr const char* temp_line = "stroke=\"#1f3b73\"";
constexpr const char* gap_mark = "fill=\"url(#no-rows)\"";

// Row `i` of a log started 2026-12-24 10:00:00 +01:00, `s` seconds in.
std::string row(double s, int temp = 21, double elapsed = -1)
{
    const long whole = static_cast<long>(s);
    const long day = whole / 86400, in_day = 36000 + whole % 86400;
    char text[200];
    std::snprintf(text, sizeof text, "2026-12-%02ldT%02ld:%02ld:%02ld.%03d+01:00,%.3f,1,ok,%d,%.1f,25,18,0xC2,1,0,0,0,1,0\n",
                  24 + day + in_day / 86400, in_day % 86400 / 3600, in_day / 60 % 60, in_day % 60,
                  static_cast<int>((s - static_cast<double>(whole)) * 1000), elapsed < 0 ? s : elapsed, temp, temp * 1.8 + 32);
    return text;
}

std::string lost(double s)
{
    std::string r = row(s);
    return r.substr(0, r.find(",ok,")) + ",lost,,,,,,,,,,,\n";
}

std::string rows(int n, double from = 0, double every = 1)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += row(from + i * every, 20 + i % 5);
    return text;
}

Ran plot_of(const std::string& text)
{
    TempPath dir("log.csv");
    std::ofstream(dir.path()) << text;
    return run_ctl({"plot", dir.path(), "-o", "-"});
}

// Every good row is charted; the lines that are not rows are counted, the
// first one named, and the chart is drawn with status 0.
TEST(PlotRows, BadLinesAreSkippedAndCounted)
{
    const std::string good = row(0) + row(1) + row(2);
    const std::string cut = row(3).substr(0, row(3).rfind(",1,0")) + "\n";   // 13 fields
    std::string glued = cut;
    glued.pop_back();
    glued += row(4);
    struct Case {
        int line;
        std::string log;
        long long rows;
        std::string said;
    };
    const Case cases[] = {
        {__LINE__, header + good + cut, 3, "skipped 1 line that is not a row (line 5: 13 fields, not 15)"},
        {__LINE__, header + good + glued + row(5), 4, "skipped 1 line that is not a row (line 5: 27 fields, not 15)"},
        {__LINE__, header + row(0) + "garbage\n" + row(1) + "\x01\x02\x03\n" + row(2), 3,
         "skipped 2 lines that are not rows (line 3: 1 field, not 15)"},
        {__LINE__, header + row(0) + "2026-12-24T10:00:01.000+01:00,1.000,1,ok,x,69.8,25,18,0xC2,1,0,0,0,1,0\n" + row(2), 2,
         "skipped 1 line that is not a row (line 3: not a row of a qv7734ctl log)"},
        // A time that is no time.
        {__LINE__, header + row(0) + "garbage,1.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + row(2), 2,
         "skipped 1 line that is not a row (line 3: the time is not a date and time)"},
        {__LINE__, header + row(0) + ",1.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + row(2), 2,
         "skipped 1 line that is not a row (line 3: the time is not a date and time)"},
        {__LINE__, header + row(0) + "2026-13-45T99:99:99.000+00:00,1.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + row(2), 2,
         "skipped 1 line that is not a row (line 3: the time is not a date and time)"},
        {__LINE__, header + row(0) + "2026-02-30T10:00:01.000+01:00,1.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + row(2), 2,
         "skipped 1 line that is not a row (line 3: the time is not a date and time)"},
        {__LINE__, header + row(0) + row(2) + row(1, 21, 1) + row(3), 3,
         "skipped 1 line that is not a row (line 4: goes back in time)"},
        // Values no log holds, that would make the axes endless.
        {__LINE__, header + row(0) + "2026-12-24T10:00:01.000+01:00,inf,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" +
                       "2026-12-24T10:00:01.000+01:00,1e20,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" +
                       "2026-12-24T10:00:01.000+01:00,1.000,1,ok,300,68.0,25,18,0xC2,1,0,0,0,1,0\n" + row(2),
         2, "skipped 3 lines that are not rows (line 3: not a row of a qv7734ctl log)"},
        // JSON Lines: one line cut short.
        {__LINE__,
         R"({"time":"2026-12-24T10:00:00.000+01:00","elapsed_s":0.000,"port":1,"status":"ok","temp_c":20,"temp_f":68.0,"th_c":25,"tl_c":18,"config":194,"done":1,"thf":0,"tlf":0,"trb":0,"pol":1,"oneshot":0})" "\n"
         R"({"time":"2026-12-24T10:00:01.000+01:00","elapsed_s":1.000,"port":1,"status":"ok","temp_c":2)" "\n"
         R"({"time":"2026-12-24T10:00:02.000+01:00","elapsed_s":2.000,"port":1,"status":"ok","temp_c":22,"temp_f":71.6,"th_c":25,"tl_c":18,"config":194,"done":1,"thf":0,"tlf":0,"trb":0,"pol":1,"oneshot":0})" "\n",
         2, "skipped 1 line that is not a row (line 2: not a row of a qv7734ctl log)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Ran ran = plot_of(c.log);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "qv7734ctl: plot: " + c.said + "\n");
        EXPECT_NE(ran.out.find(", " + std::to_string(c.rows) + " rows<"), std::string::npos) << ran.out.substr(0, 400);
    }
    // A perfect log says nothing.
    const Ran clean = plot_of(header + good);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

// Only what is not a log at all is refused: a file with no header, a
// binary one, a log with no row in it.
TEST(PlotRows, WhatIsNotALogIsStillRefused)
{
    struct Case {
        int line;
        std::string text, said;
    };
    const Case cases[] = {
        {__LINE__, row(0) + row(1), "not a log: %s: line 1 is not the header of a qv7734ctl log"},
        {__LINE__, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11) + header, "not a log: %s: line 1 is not the header of a qv7734ctl log"},
        {__LINE__, header, "no rows to plot: %s"},
        {__LINE__, header + "garbage\n", "no rows to plot: %s (skipped 1 line that is not a row: line 2: 1 field, not 15)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempPath dir("log.csv");
        std::ofstream(dir.path()) << c.text;
        const Ran ran = run_ctl({"plot", dir.path(), "-o", "-"});
        EXPECT_EQ(ran.status, 2);
        std::string said = c.said;
        said.replace(said.find("%s"), 2, dir.path());
        EXPECT_EQ(ran.err, "qv7734ctl: " + said + "\n");
        EXPECT_EQ(ran.out, "");
    }
}

// Two runs appended three days apart: the lines break over the days with
// no row, and the stretch is marked; gaps of a couple of intervals, or a
// log that was never interrupted, join up as before.
TEST(PlotRows, GapsBreakTheLinesAndAreMarked)
{
    struct Case {
        int line;
        std::string log;
        size_t runs;      // of the temperature line
        bool marked;
    };
    const double three_days = 3 * 86400;
    const Case cases[] = {
        {__LINE__, header + rows(10) + rows(10, three_days), 2, true},
        {__LINE__, header + rows(10) + rows(10, 9 + 2.5), 1, false},    // 2.5 intervals: no gap
        {__LINE__, header + rows(10) + rows(10, 9 + 4), 2, true},      // 4 intervals
        {__LINE__, header + rows(20, 0, 1.1) + rows(20, 22.9, 0.9), 1, false},
        {__LINE__, header + rows(1), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto data = qv::ctl::read_log_csv(c.log);
        ASSERT_TRUE(data) << data.error();
        const std::string svg = qv::ctl::plot_svg(*data);
        EXPECT_EQ(occurrences(svg, "<polyline fill=\"none\" " + std::string(temp_line)), c.runs);
        EXPECT_EQ(occurrences(svg, gap_mark) > 1, c.marked);   // the stretch, and its key in the legend
        EXPECT_EQ(svg.find(">no rows<") != std::string::npos, c.marked);
    }
    // The appended run, and not only its first row, comes after the days.
    auto two = qv::ctl::read_log_csv(header + rows(10) + rows(10, three_days));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->points.size(), 20u);
    EXPECT_NEAR(two->points[10].elapsed_s, three_days, 1e-6);
}

// Nothing but an outage is still a chart: the span without an answer,
// and no line; "no answer" is in the legend only when a row was lost.
TEST(PlotRows, AnOutageAloneIsCharted)
{
    const Ran outage = plot_of(header + lost(0) + lost(1) + lost(2));
    EXPECT_EQ(outage.status, 0) << outage.err;
    EXPECT_EQ(outage.err, "");
    EXPECT_NE(outage.out.find(">no answer<"), std::string::npos);
    EXPECT_GE(occurrences(outage.out, "fill=\"#e6e6e6\""), 2u);
    EXPECT_EQ(occurrences(outage.out, "<polyline"), 0u);
    EXPECT_EQ(occurrences(outage.out, "<circle"), 0u);

    const Ran answered = plot_of(header + rows(3));
    EXPECT_EQ(answered.status, 0) << answered.err;
    EXPECT_EQ(answered.out.find(">no answer<"), std::string::npos);
    EXPECT_EQ(answered.out.find("#e6e6e6"), std::string::npos);
}

// A chart of one row puts its dots inside the chart, not on its axis.
TEST(PlotRows, OneRowIsDrawnInsideTheChart)
{
    for (const std::string& log : {header + row(0), header + row(5, 21, 5)}) {
        auto data = qv::ctl::read_log_csv(log);
        ASSERT_TRUE(data) << data.error();
        const std::string svg = qv::ctl::plot_svg(*data);
        EXPECT_EQ(occurrences(svg, "<circle"), 3u);
        EXPECT_EQ(occurrences(svg, "<circle cx=\"410.0\""), 3u) << svg;   // the middle of the time axis
    }
}

}  // namespace
}  // namespace qv::test
