#pragma once
// The command line of qv7734ctl:
//     qv7734ctl [--port N] [--json] COMMAND [ARGS...]
//     qv7734ctl --help | --version | COMMAND --help

#include <optional>
#include <string>
#include <vector>

#include "ctl/port_list.h"
#include "ctl/serve.h"

namespace qv::ctl {

struct LogOptions {
    double interval_s = 1.0;
    std::optional<long long> count;
    std::optional<double> duration_s;
    bool jsonl = false;
    std::string output;            // empty: standard output
    std::optional<double> above_c;
    std::optional<double> below_c;
};

struct Options {
    int port = 1;                    // the first of `ports`
    PortList ports{{1}, false};      // get, log, serve and dump take several
    bool json = false;
    std::string command;
    std::vector<std::string> args;   // get: registers; set: what, then values
    LogOptions log;
    ServeOptions serve;
    std::string plot_input;
    std::string plot_output;
};

struct ParsedOptions {
    Options options;
    std::optional<int> exit_now;   // help or version printed, or an error said
};

ParsedOptions parse_options(int argc, char** argv);

}  // namespace qv::ctl
