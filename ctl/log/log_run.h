#pragma once
// The log: the readings of the reading loop, one row per port per due
// time, each written out at once. A part that does not answer gives a lost
// row, and the log goes on.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ctl/session/ctl_clock.h"
#include "machine/result.h"
#include "machine/same_file.h"

namespace qv::ctl {

struct LogRow;

struct LogOptions {
    double interval_s = 1.0;
    std::optional<long long> count;
    std::optional<double> duration_s;
    bool jsonl = false;
    std::string output;            // empty: standard output
    bool append = false;           // after the rows already in `output`
    std::optional<double> above_c;
    std::optional<double> below_c;
    // The live status line: shown, not shown, or (unset) only where it
    // cannot mix into the rows.
    std::optional<bool> progress;
};

class LogRun {
public:
    LogRun(const LogOptions& options, CtlClock& clock);
    ~LogRun();
    LogRun(const LogRun&) = delete;
    LogRun& operator=(const LogRun&) = delete;

    // Opens the file named by --output, without emptying it yet, and holds
    // it against a second log for the whole run; with --append, checks that
    // it holds a log of the same kind. Never one of `others`, the other
    // files of the run. A message when it cannot be.
    Status open_output(const std::vector<NamedFile>& others = {});
    // Closes it again, removing it if open_output made it: the run stops here.
    void abandon_output();

    // Empties the file, then logs `ports` until the count, the duration, a
    // limit or a stop; the exit status.
    int run(const std::vector<int>& ports);

private:
    bool write_row(const LogRow& row);
    bool write_whole(const std::string& text);
    void show_status(const std::vector<LogRow>& rows, long long count);
    void clear_status();
    std::optional<std::string> limit_reached(const LogRow& row) const;

    LogOptions options_;
    CtlClock& clock_;
    std::FILE* out_ = stdout;
    bool own_out_ = false;
    bool created_ = false;
    std::string path_;             // the file written, its links followed
    bool has_header_ = false;      // --append: the file holds a log already
    bool cut_row_ = false;         // --append: and its last row has no newline
    bool status_shown_ = false;
    bool live_status_ = false;
};

}  // namespace qv::ctl
