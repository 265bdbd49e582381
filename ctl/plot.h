#pragma once

#include <string>

namespace qv::ctl {

// Reads a CSV log and writes its chart as SVG; the exit status.
int run_plot(const std::string& input, const std::string& output);

}  // namespace qv::ctl
