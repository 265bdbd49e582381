#pragma once
// A log as an SVG line chart: the temperature over time, TH and TL as
// lines of their own, the spans where the part did not answer shaded,
// axes in degrees Celsius and in minutes and seconds from the first row.

#include <string>

#include "ctl/plot/plot_data.h"

namespace qv::ctl {

std::string plot_svg(const PlotData& data);

// A tick step of 1, 2 or 5 times a power of ten (degrees) that gives
// about `ticks` steps over `span`.
double nice_step(double span, int ticks);

// A tick step in seconds that a clock reads: 1, 2, 5, 10, 15, 30 s,
// 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12, 24 h.
double time_step(double span_s, int ticks);

// "0:30", "12:05", or past an hour "1:02:05".
std::string time_label(double elapsed_s, bool hours);

}  // namespace qv::ctl
