// A log drawn as a chart: an SVG that renders, with its axes, its three
// lines and the span in which the part was away.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ctl/ctl_process.h"
#include "ctl/plot_data.h"
#include "ctl/plot_svg.h"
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
    const Case cases[] = {
        {__LINE__, "", "empty, not a qv7734ctl log"},
        {__LINE__, "a,b,c\n1,2,3\n", "line 1 is not the header of a qv7734ctl log"},
        {__LINE__, header + "x,0.000,1,ok,20\n", "line 2 has 5 fields, not 15"},
        {__LINE__, header + "x,zero,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n", "line 2 is not a row of a qv7734ctl log"},
        {__LINE__, header + "x,1.000,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\nx,0.500,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n",
         "line 3 goes back in time"},
        // Values no log holds, that would make the axes endless.
        {__LINE__, header + "x,inf,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n", "line 2 is not a row of a qv7734ctl log"},
        {__LINE__, header + "x,1e20,1,ok,20,68.0,25,18,0xC2,1,0,0,0,1,0\n", "line 2 is not a row of a qv7734ctl log"},
        {__LINE__, header + "x,0.000,1,ok,300,68.0,25,18,0xC2,1,0,0,0,1,0\n", "line 2 is not a row of a qv7734ctl log"},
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
    TempPath dir("lost.csv");
    write_file(dir.path(), header + "x,0.000,1,lost,,,,,,,,,,,\n");
    const Ran lost = run_ctl({"plot", dir.path(), "-o", dir.dir() + "/out.svg"});
    EXPECT_EQ(lost.status, 2);
    EXPECT_EQ(lost.err, "qv7734ctl: no readings to plot: " + dir.path() + "\n");
    const Ran missing = run_ctl({"plot", dir.dir() + "/none.csv", "-o", dir.dir() + "/out.svg"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "qv7734ctl: cannot read the log: " + dir.dir() + "/none.csv: No such file or directory\n");
}

}  // namespace
}  // namespace qv::test
