/*
 * Logs the four registers of one part as CSV or JSON Lines rows, each flushed as soon as it is
 * written. open_output comes first and leaves the file's contents alone; after it either run
 * empties the file and loops, or abandon_output gives it up. In the loop a reading passes through
 * read_log_row, write_row, show_status and limit_reached, in that order. out_ and own_out_ hold
 * where the rows go and whether it is ours to close.
 */
#include "ctl/log_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "ctl/exit_status.h"
#include "ctl/log_rows.h"
#include "ctl/messages.h"
#include "ctl/part_access.h"
#include "ctl/report.h"
#include "ctl/stop_signals.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

int64_t wall_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Widened to 64 bits before the multiplication, so that the product cannot overflow where
    // time_t is narrower.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

// The status line is kept for a terminal on standard error; redirected, it would fill a file with
// escape sequences.
LogRun::LogRun(const LogOptions& options, int port, CtlClock& clock)
    : options_(options), port_(port), clock_(clock), live_status_(isatty(STDERR_FILENO) == 1)
{
}

LogRun::~LogRun()
{
    if (own_out_)
        std::fclose(out_);
}

Status LogRun::open_output()
{
    if (options_.output.empty())
        return {};
    // Not emptied yet: a run that stops at its configuration must leave an
    // older log as it was, and no file where there was none.
    int fd = ::open(options_.output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // True only when O_EXCL made the file just now, which is what lets abandon_output delete it
    // without touching an older log.
    created_ = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(options_.output.c_str(), O_WRONLY | O_CLOEXEC);
    // fdopen with "w" does not truncate, unlike fopen, so an older log is still whole here.
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!file) {
        // Saved first, since close may change errno.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        return Error{"cannot write the log: " + options_.output + ": " + std::strerror(err)};
    }
    out_ = file;
    own_out_ = true;
    return {};
}

void LogRun::abandon_output()
{
    if (!own_out_)
        return;
    std::fclose(out_);
    // Back to standard output with own_out_ false, so the destructor does not close the file a
    // second time.
    out_ = stdout;
    own_out_ = false;
    if (created_)
        ::unlink(options_.output.c_str());
}

LogRow read_log_row(int port)
{
    LogRow row;
    // The port only labels the row; the reads go to whichever port is already selected.
    row.port = port;
    if (!part_answers())
        return row;
    const std::optional<int> temp = read_agreed(reg_temp);
    const std::optional<int> th = read_agreed(reg_th);
    const std::optional<int> tl = read_agreed(reg_tl);
    // Read last: a live part's configuration also vouches for the reads before it.
    const std::optional<int> config = read_config();
    // All four values or none: one failed read makes the whole row a lost one.
    if (!temp || !th || !tl || !config)
        return row;
    row.ok = true;
    row.temp = *temp;
    row.th = *th;
    row.tl = *tl;
    row.config = *config;
    return row;
}

bool LogRun::write_row(const LogRow& row)
{
    const std::string line = options_.jsonl ? jsonl_row(row) : csv_row(row);
    // Rows on the same terminal as the status line go above it, not after it.
    if (isatty(fileno(out_)) == 1)
        clear_status();
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    return std::fflush(out_) == 0 && !std::ferror(out_);
}

void LogRun::show_status(const LogRow& row, long long rows)
{
    if (!live_status_)
        return;
    char line[128];
    if (row.ok)
        std::snprintf(line, sizeof line, "\r\x1b[KLPT%d %d °C  TH %d  TL %d  %lld rows  %.1f s", port_,
                      celsius_of(row.temp), celsius_of(row.th), celsius_of(row.tl), rows,
                      static_cast<double>(row.elapsed_ms) / 1000.0);
    else
        std::snprintf(line, sizeof line, "\r\x1b[KLPT%d no answer  %lld rows  %.1f s", port_, rows,
                      static_cast<double>(row.elapsed_ms) / 1000.0);
    std::fputs(line, stderr);
    status_shown_ = true;
}

void LogRun::clear_status()
{
    if (status_shown_)
        std::fputs("\r\x1b[K", stderr);
    status_shown_ = false;
}

// The limits are inclusive, and a lost row never reaches one. With --above 29.5 a reading of 30
// ends the log, and so does 30 with --above 30.
std::optional<std::string> LogRun::limit_reached(const LogRow& row) const
{
    if (!row.ok)
        return std::nullopt;
    const double c = celsius_of(row.temp);
    char text[160];
    if (options_.above_c && c >= *options_.above_c) {
        std::snprintf(text, sizeof text, "temperature at or above the limit: %d °C, limit %g °C, at %s",
                      celsius_of(row.temp), *options_.above_c, row.time.c_str());
        return std::string(text);
    }
    if (options_.below_c && c <= *options_.below_c) {
        std::snprintf(text, sizeof text, "temperature at or below the limit: %d °C, limit %g °C, at %s",
                      celsius_of(row.temp), *options_.below_c, row.time.c_str());
        return std::string(text);
    }
    return std::nullopt;
}

int LogRun::run()
{
    // A pipe or a device cannot be emptied, and need not be.
    if (own_out_ && ::ftruncate(fileno(out_), 0) != 0 && errno != EINVAL) {
        message("cannot write the log: " + options_.output + ": " + std::strerror(errno));
        return exit_usage;
    }
    if (!options_.jsonl) {
        std::fputs(csv_header, out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    // Used as a divisor below, so it must not be 0; parse_options lets through nothing under 0.1
    // s, which is 100000 µs here.
    const uint64_t interval_us = static_cast<uint64_t>(std::llround(options_.interval_s * 1e6));
    const uint64_t start = clock_.now_us();
    // 0: no duration set.
    const uint64_t duration_us =
        options_.duration_s ? static_cast<uint64_t>(std::llround(*options_.duration_s * 1e6)) : 0;
    uint64_t first_row_us = 0;
    long long rows = 0;
    bool last_lost = false;
    int status = exit_done;

    for (uint64_t k = 0;;) {
        if (!clock_.wait_until(start + k * interval_us))
            break;
        const uint64_t read_at = clock_.now_us();
        const int64_t read_at_wall = wall_us();
        if (rows == 0)
            first_row_us = read_at;
        LogRow row = read_log_row(port_);
        row.time = iso_time(read_at_wall);
        row.elapsed_ms = static_cast<int64_t>((read_at - first_row_us) / 1000);
        if (!write_row(row)) {
            clear_status();
            // A reader that went away (head, a closed pipe) ends the log.
            if (errno == EPIPE)
                break;
            message(std::string("cannot write the log: ") + (options_.output.empty() ? "standard output" : options_.output) +
                    ": " + std::strerror(errno));
            return exit_usage;
        }
        ++rows;
        last_lost = !row.ok;
        show_status(row, rows);
        if (auto limit = limit_reached(row)) {
            clear_status();
            message(*limit);
            status = exit_limit;
            break;
        }
        if (options_.count && rows >= *options_.count)
            break;
        // The next due time still ahead; those a slow reading overran are let go.
        const uint64_t passed = (clock_.now_us() - start) / interval_us;
        // With a 1 s interval and a reading that ends 2.3 s after the start, passed is 2 and k
        // goes from 0 to 3: the due times at 1 s and 2 s are dropped.
        k = std::max(k + 1, passed + 1);
        // The end is exclusive: 10 s at a 1 s interval gives at most the rows k = 0 to 9.
        if (duration_us != 0 && k * interval_us >= duration_us)
            break;
        if (stop_signal() != 0)
            break;
    }
    clear_status();
    // Only the last row written counts: a lost row followed by a good one still ends with
    // exit_done.
    if (status == exit_done && last_lost)
        status = exit_no_answer;
    return status;
}

}  // namespace qv::ctl
