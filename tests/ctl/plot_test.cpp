// A log drawn as a chart: an SVG that renders, with its axes, its three
// lines and the span in which the part was away.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "ctl/ctl_process.h"
#include "ctl/plot/plot_data.h"
#include "ctl/plot/plot_svg.h"
#include "support/occurrences.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::test {
namespace {

const std::string header = "time,elapsed_s,port,status,temp_c,temp_f,th_c,tl_c,config,done,thf,tlf,trb,pol,oneshot\n";

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A log made by the program itself, drawn, and rendered by librsvg.
TEST(Plot, LogOfTheProgramRendersAsAChart)
{
    TempPath dir("log.csv");
    const std::string csv = dir.path();
    const std::string svg = dir.dir() + "/log.svg";
    const Ran log = run_ctl({"log", "--interval", "0.1", "--count", "5", "--output", csv}, {{"QV7734_PORTS", "sim"}});
    ASSERT_EQ(log.status, 0) << log.err;
    const Ran plot = run_ctl({"plot", csv, "-o", svg});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(plot.out, "");
    const std::string text = read_text(svg);
    EXPECT_NE(text.find("temperature (°C)"), std::string::npos);
    EXPECT_NE(text.find("time from the first row (min:s)"), std::string::npos);
    EXPECT_EQ(occurrences(text, "<polyline"), 3u);   // temperature, TH, TL

    const std::string png = dir.dir() + "/log.png";
    const std::string command = "rsvg-convert -o '" + png + "' '" + svg + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "librsvg does not render " << svg;
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

// Rows where the part did not answer break the lines and are shaded.
TEST(Plot, LostRowsBreakTheLines)
{
    std::string csv = header;
    const char* rows[] = {
        "2026-12-24T10:00:00.000+01:00,0.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0",
        "2026-12-24T10:00:01.000+01:00,1.000,1,ok,21,69.8,25,18,0xC2,1,0,0,0,1,0",
        "2026-12-24T10:00:02.000+01:00,2.000,1,lost,,,,,,,,,,,",
        "2026-12-24T10:00:03.000+01:00,3.000,1,ok,22,71.6,26,18,0xC2,1,0,0,0,1,0",
        "2026-12-24T10:00:04.000+01:00,4.000,1,ok,23,73.4,26,18,0xC2,1,0,0,0,1,0",
    };
    for (const char* r : rows)
        csv += std::string(r) + "\n";
    auto data = qv::ctl::read_log_csv(csv);
    ASSERT_TRUE(data) << data.error();
    const qv::ctl::PlotData& d = *data;
    ASSERT_EQ(d.points.size(), 5u);
    EXPECT_FALSE(d.points[2].ok);
    EXPECT_EQ(d.start_time, "2026-12-24T10:00:00.000+01:00");
    const std::string svg = qv::ctl::plot_svg(d);
    EXPECT_EQ(occurrences(svg, "<polyline"), 6u);    // each line in two runs
    EXPECT_NE(svg.find("fill=\"#e6e6e6\""), std::string::npos);
    EXPECT_NE(svg.find(">0:04<"), std::string::npos);
}

TEST(Plot, TimeAxisInStepsAClockReads)
{
    EXPECT_EQ(qv::ctl::time_step(4, 8), 1);
    EXPECT_EQ(qv::ctl::time_step(120, 8), 15);
    EXPECT_EQ(qv::ctl::time_step(3600, 8), 600);
    EXPECT_EQ(qv::ctl::time_step(86400, 8), 10800);
    EXPECT_EQ(qv::ctl::time_label(75, false), "1:15");
    EXPECT_EQ(qv::ctl::time_label(3725, true), "1:02:05");
    EXPECT_EQ(qv::ctl::nice_step(9, 6), 2);
    EXPECT_EQ(qv::ctl::nice_step(60, 6), 10);
}

// What is not a log is refused with one line and status 2, and no chart is left.
TEST(Plot, RefusesWhatIsNotALog)
{
    struct Case {
        int line;
        std::string content;
        std::string said;
    };
    const std::string at0 = "2026-12-24T10:00:00.000+01:00", at1 = "2026-12-24T10:00:01.000+01:00";
    const Case cases[] = {
        {__LINE__, "", "empty, not a qv7734ctl log"},
        {__LINE__, "a,b,c\n1,2,3\n", "line 1 is not the header of a qv7734ctl log"},
        // A log of several ports (log --port 1,2) is two series, not one.
        {__LINE__, header + at0 + ",0.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + at0 + ",0.005,2,ok,30,86.0,25,18,0xC2,1,0,0,0,1,0\n",
         "line 3 is of LPT2 and the rows before it of LPT1: plot draws the log of one port (name it with --port N)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempPath dir("bad.csv");
        write_file(dir.path(), c.content);
        const std::string svg = dir.dir() + "/out.svg";
        const Ran ran = run_ctl({"plot", dir.path(), "-o", svg});
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: not a log: " + dir.path() + ": " + c.said + "\n");
        EXPECT_FALSE(std::filesystem::exists(svg));
    }
    // One port of a log of several, by --port.
    TempPath two("two.csv");
    write_file(two.path(), header + at0 + ",0.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n" + at0 +
                               ",0.005,2,ok,30,86.0,35,28,0xC2,1,0,0,0,1,0\n" + at1 +
                               ",1.000,1,ok,21,69.8,25,18,0xC2,1,0,0,0,1,0\n" + at1 +
                               ",1.005,2,ok,31,87.8,35,28,0xC2,1,0,0,0,1,0\n");
    const Ran second = run_ctl({"--port", "2", "plot", two.path(), "-o", "-"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("QV7734 on LPT2"), std::string::npos);
    EXPECT_NE(second.out.find("2 rows"), std::string::npos);
    const Ran third = run_ctl({"plot", two.path(), "--port", "3", "-o", "-"});
    EXPECT_EQ(third.status, 2);
    EXPECT_EQ(third.err, "qv7734ctl: not a log: " + two.path() + ": no row of LPT3\n");

    TempPath dir("none.csv");
    const Ran missing = run_ctl({"plot", dir.dir() + "/none.csv", "-o", dir.dir() + "/out.svg"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "qv7734ctl: cannot read the log: " + dir.dir() + "/none.csv: No such file or directory\n");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

std::string csv_row(const std::string& time, double elapsed, const char* status, int temp, int th = 25, int tl = 18)
{
    char text[160];
    if (std::string(status) == "lost")
        std::snprintf(text, sizeof text, "%s,%.3f,1,lost,,,,,,,,,,,\n", time.c_str(), elapsed);
    else
        std::snprintf(text, sizeof text, "%s,%.3f,1,ok,%d,%.1f,%d,%d,0xC2,1,0,0,0,1,0\n", time.c_str(), elapsed, temp,
                      temp * 9.0 / 5 + 32, th, tl);
    return text;
}

std::string jsonl_row(const std::string& time, double elapsed, int temp, int th = 25, int tl = 18)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  R"({"time":"%s","elapsed_s":%.3f,"port":1,"status":"ok","temp_c":%d,"temp_f":%.1f,"th_c":%d,"tl_c":%d,)"
                  R"("config":194,"done":1,"thf":0,"tlf":0,"trb":0,"pol":1,"oneshot":0})" "\n",
                  time.c_str(), elapsed, temp, temp * 9.0 / 5 + 32, th, tl);
    return text;
}

// "2026-12-24T23:30:00.000+01:00" plus `s` seconds, in the same offset.
// The time `s` after 23:30 on the given day of a month (that day and the
// next, no further).
std::string clock_time(long s, const char* year_month = "2026-12", int first_day = 24)
{
    const long day = 24 * 3600;
    long t = 23 * 3600 + 30 * 60 + s;
    const int date = first_day + static_cast<int>(t / day);
    t %= day;
    char text[64];
    std::snprintf(text, sizeof text, "%s-%02dT%02ld:%02ld:%02ld.000+01:00", year_month, date, t / 3600, t / 60 % 60,
                  t % 60);
    return text;
}

// What is not a log is refused at once, whatever its size: a device that
// never ends, a file with no newline.
TEST(Plot, UnboundedInputIsRefusedAtTheFirstLongLine)
{
    TempPath dir("long.csv");
    write_file(dir.path(), std::string(3'000'000, 'a'));
    for (const std::string& input : {std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(input);
        const std::string svg = dir.dir() + "/z.svg";
        const Ran ran = run_ctl({"plot", input, "-o", svg});
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "qv7734ctl: not a log: " + input + ": line 1 is longer than any row of a log\n");
        EXPECT_FALSE(std::filesystem::exists(svg));
    }
}

// The place of the chart is checked before the log is read: a log that is a
// pipe nobody writes to would hold the command up for ever.
TEST(Plot, TheOutputPlaceIsCheckedFirst)
{
    TempPath fifo("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0);
    const Ran ran = run_ctl({"plot", fifo.path(), "-o", "/proc/self/mem"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(ran.err.starts_with("qv7734ctl: cannot write the chart: /proc/self/mem: ")) << ran.err;
}

// A big log gives a chart of a few thousand points that still shows a
// one-row spike, in memory that does not grow with the log.
TEST(Plot, BigLogKeepsItsExtremesInFewPoints)
{
    qv::ctl::LogReader reader;
    ASSERT_TRUE(reader.add_line(header.substr(0, header.size() - 1)));
    const long rows = 300'000;
    for (long i = 0; i < rows; ++i) {
        const int temp = i == 123'457 ? 99 : i == 234'567 ? -40 : 20 + static_cast<int>(i % 3);
        std::string row = csv_row(clock_time(i), static_cast<double>(i), "ok", temp);
        row.pop_back();
        ASSERT_TRUE(reader.add_line(row));
    }
    const auto data = reader.finish();
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(data->rows, rows);
    EXPECT_LE(data->points.size(), 8192u);
    EXPECT_GE(data->points.size(), 500u);
    bool spike = false, dip = false;
    for (const qv::ctl::PlotPoint& p : data->points) {
        spike = spike || p.temp_c == 99;
        dip = dip || p.temp_c == -40;
    }
    EXPECT_TRUE(spike);
    EXPECT_TRUE(dip);
    EXPECT_LT(qv::ctl::plot_svg(*data).size(), 400'000u);
}

// One row: a marker for each reading, and the rows counted in words that agree.
TEST(Plot, OneRowDrawsAMarker)
{
    auto one = qv::ctl::read_log_csv(header + csv_row(clock_time(0), 0, "ok", 21));
    ASSERT_TRUE(one) << one.error();
    const std::string svg = qv::ctl::plot_svg(*one);
    EXPECT_EQ(occurrences(svg, "<circle"), 3u);
    EXPECT_EQ(occurrences(svg, "<polyline"), 0u);
    EXPECT_NE(svg.find(", 1 row<"), std::string::npos);
    auto two = qv::ctl::read_log_csv(header + csv_row(clock_time(0), 0, "ok", 21) + csv_row(clock_time(1), 1, "ok", 22));
    ASSERT_TRUE(two) << two.error();
    EXPECT_NE(qv::ctl::plot_svg(*two).find(", 2 rows<"), std::string::npos);
}

// A log over hours is read by the clock, with the date where it crosses
// midnight; a short one by the time from its first row. Past 2038, where a
// 32-bit time_t ends, the dates are the log's own too.
TEST(Plot, LongLogsShowTheClockTime)
{
    struct Case {
        const char* year_month;
        int first_day;
        const char* start;
        const char* next_day;
    };
    for (const Case& c : {Case{"2026-12", 24, "log from 2026-12-24 23:30:00 +01:00", ">2026-12-25<"},
                          Case{"2040-02", 28, "log from 2040-02-28 23:30:00 +01:00", ">2040-02-29<"}}) {
        SCOPED_TRACE(c.year_month);
        std::string csv = header;
        for (long s = 0; s <= 3 * 3600; s += 60)
            csv += csv_row(clock_time(s, c.year_month, c.first_day), static_cast<double>(s), "ok", 21);
        auto data = qv::ctl::read_log_csv(csv);
        ASSERT_TRUE(data) << data.error();
        const std::string svg = qv::ctl::plot_svg(*data);
        EXPECT_NE(svg.find(">date and clock time (UTC+01:00)<"), std::string::npos);
        EXPECT_NE(svg.find(">00:00<"), std::string::npos);
        EXPECT_NE(svg.find(">02:00<"), std::string::npos);
        EXPECT_NE(svg.find(c.next_day), std::string::npos);
        EXPECT_NE(svg.find(c.start), std::string::npos);
        EXPECT_EQ(svg.find("time from the first row"), std::string::npos);
    }
}

// JSON Lines plot as CSV does; logs appended to one another follow each
// other by their clock.
TEST(Plot, JsonLinesAndAppendedLogs)
{
    std::string csv = header, jsonl;
    for (int i = 0; i < 5; ++i) {
        csv += csv_row(clock_time(i), i, "ok", 20 + i);
        jsonl += jsonl_row(clock_time(i), i, 20 + i);
    }
    auto from_csv = qv::ctl::read_log_csv(csv);
    auto from_jsonl = qv::ctl::read_log_csv(jsonl);
    ASSERT_TRUE(from_csv) << from_csv.error();
    ASSERT_TRUE(from_jsonl) << from_jsonl.error();
    EXPECT_EQ(qv::ctl::plot_svg(*from_jsonl), qv::ctl::plot_svg(*from_csv));

    // A second log appended ten seconds after the first ended.
    auto appended = qv::ctl::read_log_csv(csv + csv_row(clock_time(14), 0, "ok", 30) + csv_row(clock_time(15), 1, "ok", 31));
    ASSERT_TRUE(appended) << appended.error();
    ASSERT_EQ(appended->points.size(), 7u);
    EXPECT_DOUBLE_EQ(appended->points[5].elapsed_s, 14);
    EXPECT_DOUBLE_EQ(appended->points[6].elapsed_s, 15);
}

// -o - writes the chart to standard output.
TEST(Plot, ToStandardOutput)
{
    TempPath log("log.csv");
    write_file(log.path(), header + csv_row(clock_time(0), 0, "ok", 21) + csv_row(clock_time(1), 1, "ok", 22));
    const Ran ran = run_ctl({"plot", log.path(), "-o", "-"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out.starts_with("<?xml")) << ran.out.substr(0, 80);
    EXPECT_TRUE(ran.out.ends_with("</svg>\n"));
}

}  // namespace
}  // namespace qv::test
