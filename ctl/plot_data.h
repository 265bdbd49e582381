#pragma once
// A log written by `qv7734ctl log` (CSV), read back for a chart.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/result.h"

namespace qv::ctl {

struct PlotPoint {
    double elapsed_s = 0;
    bool ok = false;              // a lost row has no readings
    int temp_c = 0, th_c = 0, tl_c = 0;
};

struct PlotData {
    std::string start_time;       // the first row's time, as logged
    int port = 1;
    std::vector<PlotPoint> points;
};

// The rows of `csv`, or a one-line message naming the line at fault.
Result<PlotData> read_log_csv(std::string_view csv);

}  // namespace qv::ctl
