#pragma once
// The log: temp, TH, TL and config every S seconds, one row each, written
// out at once. Row k is due at start + k x S, so the rows keep their
// schedule however long each reading takes; a reading that overruns the
// interval (a part that does not answer costs up to 0.2 s) lets the due
// times it overran pass. A part that does not answer gives a lost row, and
// the log goes on.

#include <cstdio>
#include <optional>
#include <string>

#include "ctl/ctl_clock.h"
#include "machine/result.h"

namespace qv::ctl {

struct LogRow;

struct LogOptions {
    double interval_s = 1.0;
    std::optional<long long> count;
    std::optional<double> duration_s;
    bool jsonl = false;
    std::string output;            // empty: standard output
    std::optional<double> above_c;
    std::optional<double> below_c;
};

// One row's reading of the part on the selected port: temp, TH, TL and
// config, each read until two reads agree, or a lost row.
LogRow read_log_row(int port);

class LogRun {
public:
    LogRun(const LogOptions& options, int port, CtlClock& clock);
    ~LogRun();
    LogRun(const LogRun&) = delete;
    LogRun& operator=(const LogRun&) = delete;

    // Opens the file named by --output, without emptying it yet; a message
    // when it cannot be.
    Status open_output();
    // Closes it again, removing it if open_output made it: the run stops here.
    void abandon_output();

    // Empties the file, then logs until the count, the duration, a limit or
    // a stop; the exit status.
    int run();

private:
    bool write_row(const LogRow& row);
    void show_status(const LogRow& row, long long rows);
    void clear_status();
    std::optional<std::string> limit_reached(const LogRow& row) const;

    LogOptions options_;
    int port_;
    CtlClock& clock_;
    std::FILE* out_ = stdout;
    bool own_out_ = false;
    bool created_ = false;
    bool status_shown_ = false;
    bool live_status_ = false;
};

}  // namespace qv::ctl
