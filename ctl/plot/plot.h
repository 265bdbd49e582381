#pragma once

#include <optional>
#include <string>

namespace qv::ctl {

// Reads a CSV log and writes its chart as SVG; the exit status.
// With `port`, that port's rows of a log of several ports.
int run_plot(const std::string& input, const std::string& output, std::optional<int> port = std::nullopt);

}  // namespace qv::ctl
