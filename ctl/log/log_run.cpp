#include "ctl/log/log_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/output_file.h"
#include "ctl/base/stop_signals.h"
#include "ctl/log/log_rows.h"
#include "ctl/log/reading_loop.h"
#include "ctl/session/output.h"
#include "ctl/session/report.h"

namespace qv::ctl {

LogRun::LogRun(const LogOptions& options, CtlClock& clock)
    : options_(options), clock_(clock)
{
}

LogRun::~LogRun()
{
    if (own_out_)
        std::fclose(out_);
}

namespace {

// The status line goes to the terminal on standard error, where the rows
// must not reach it behind its back: they go to a file or a device, or to
// that terminal itself, where each row first clears it. A pipe may well
// lead to the same screen (| cat, | tee).
bool status_cannot_mix(std::FILE* rows)
{
    struct stat st {};
    if (isatty(STDERR_FILENO) != 1 || ::fstat(fileno(rows), &st) != 0)
        return false;
    return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

// The keys of a JSON Lines row, in order: what a log of that kind opens with.
std::vector<std::string> jsonl_keys(const std::string& line)
{
    std::vector<std::string> keys;
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line, nullptr, false);
    if (object.is_object())
        for (const auto& item : object.items())
            keys.push_back(item.key());
    return keys;
}

// What a regular file opens with, up to its first newline (at most a row's length).
std::optional<std::string> first_line(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    const std::string_view text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

Status LogRun::open_output(const std::vector<NamedFile>& others)
{
    if (options_.output.empty())
        return {};
    const auto cannot = [&](const std::string& why) { return Error{"cannot write the log: " + options_.output + ": " + why}; };
    Result<OutputTarget> target = output_target(options_.output, others);
    if (!target)
        return cannot(target.error());
    if (target->kind == OutputTarget::Kind::standard_output)
        return {};
    path_ = target->path;
    int fd = -1;
    if (target->kind == OutputTarget::Kind::stream) {
        // A pipe waits here for its reader, with --append as without.
        fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        // Not emptied yet: a run that stops at its configuration must leave
        // an older log as it was, and no file where there was none.
        const int mode = (options_.append ? O_RDWR | O_APPEND : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC;
        fd = ::open(path_.c_str(), mode | O_CREAT | O_EXCL, 0666);
        created_ = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path_.c_str(), mode);
    }
    if (fd < 0)
        return cannot(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    // What was opened is what was checked, not a file put there since.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (target->existing && (st.st_dev != target->existing->st_dev ||
                                                       st.st_ino != target->existing->st_ino))) {
        ::close(fd);
        return cannot("it changed while it was opened");
    }
    // Held until the process ends, however it ends. A pipe or a device is
    // nobody's log to hold: two logs into /dev/null are no conflict.
    if (S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        // Made here, but another log took it first: it is that log's now.
        created_ = false;
        return Error{"in use by another log: " + options_.output};
    }
    if (options_.append) {
        const std::optional<std::string> line = first_line(fd);
        const bool same = !line || (options_.jsonl ? jsonl_keys(*line) == jsonl_keys(jsonl_row(LogRow{}))
                                                   : *line == csv_header);
        if (!same) {
            ::close(fd);
            return Error{"--append: the file holds another kind of log or none: " + options_.output};
        }
        has_header_ = line.has_value();
        // A last row cut short (a full disk, an editor) stays as it is; the
        // new rows start on a line of their own.
        char last = '\n';
        cut_row_ = S_ISREG(st.st_mode) && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    }
    std::FILE* file = fdopen(fd, options_.append ? "a" : "w");
    if (!file) {
        const int err = errno;
        ::close(fd);
        return cannot(std::strerror(err));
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
    out_ = stdout;
    own_out_ = false;
    if (created_)
        ::unlink(path_.c_str());
}

bool LogRun::write_row(const LogRow& row)
{
    const std::string line = (cut_row_ ? "\n" : "") + (options_.jsonl ? jsonl_row(row) : csv_row(row)) + "\n";
    // Rows on the same terminal as the status line go above it, not after it.
    if (isatty(fileno(out_)) == 1)
        clear_status();
    if (!write_whole(line))
        return false;
    cut_row_ = false;
    return true;
}

bool LogRun::write_whole(const std::string& text)
{
    // A write cut short by a full disk or the file size limit is taken
    // back, so that a log in a file ends on its last whole row.
    const int fd = fileno(out_);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int flags = ::fcntl(fd, F_GETFL);
    const off_t start = !regular ? -1 : flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            if (done > 0 && start >= 0 && ::ftruncate(fd, start) == 0 && (flags & O_APPEND) == 0)
                ::lseek(fd, start, SEEK_SET);
            errno = err;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Columns of the terminal on standard error; 80 when it does not say.
size_t status_columns()
{
    winsize w{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
        return w.ws_col;
    return 80;
}

// Columns a status text takes: one per character (a UTF-8 sequence is one).
size_t columns_of(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `columns` characters of `text`.
std::string first_columns(const std::string& text, size_t columns)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] & 0xC0) != 0x80 && n++ == columns)
            return text.substr(0, i);
    return text;
}

}  // namespace

void LogRun::show_status(const std::vector<LogRow>& rows, long long count)
{
    if (!live_status_ || rows.empty())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%lld %s  %.1f s", count, count == 1 ? "row" : "rows",
                  static_cast<double>(rows.front().elapsed_ms) / 1000.0);
    const std::string tail = text;
    auto status = [&](bool set_points) {
        std::string line;
        for (const LogRow& row : rows) {
            if (!row.ok)
                std::snprintf(text, sizeof text, "LPT%d no answer  ", row.port);
            else if (set_points)
                std::snprintf(text, sizeof text, "LPT%d %d °C  TH %d  TL %d  ", row.port, celsius_of(row.temp),
                              celsius_of(row.th), celsius_of(row.tl));
            else
                std::snprintf(text, sizeof text, "LPT%d %d °C  ", row.port, celsius_of(row.temp));
            line += text;
        }
        return in_locale(line + tail);
    };
    // One row of the terminal, short of its last column: a line that wraps
    // leaves its first part behind at every update, where \r cannot reach.
    const size_t room = status_columns() - 1;
    std::string line = status(true);
    if (columns_of(line) > room)
        line = status(false);
    if (columns_of(line) > room)
        line = first_columns(line, room);
    std::fputs(("\r\x1b[K" + line).c_str(), stderr);
    status_shown_ = true;
}

void LogRun::clear_status()
{
    if (status_shown_)
        std::fputs("\r\x1b[K", stderr);
    status_shown_ = false;
}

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

int LogRun::run(const std::vector<int>& ports)
{
    // A pipe or a device cannot be emptied, and need not be.
    if (own_out_ && !options_.append && ::ftruncate(fileno(out_), 0) != 0 && errno != EINVAL) {
        message("cannot write the log: " + options_.output + ": " + std::strerror(errno));
        return exit_usage;
    }
    watch_output(fileno(out_));
    live_status_ = options_.progress.value_or(status_cannot_mix(out_));
    if (!options_.jsonl && !has_header_ && !write_whole(std::string(csv_header) + "\n") && !closed_output(errno)) {
        message(std::string("cannot write the log: ") + (options_.output.empty() ? "standard output" : options_.output) +
                ": " + std::strerror(errno));
        return exit_usage;
    }
    if (ports.empty())
        return no_port_at_all();
    ReadingLoop loop(clock_, ports, options_.interval_s);
    if (options_.duration_s)
        loop.set_duration(*options_.duration_s);
    long long count = 0;
    bool last_lost = false;
    int status = exit_done;
    loop.run([&](const std::vector<LogRow>& rows) {
        last_lost = false;
        for (const LogRow& row : rows) {
            if (!write_row(row)) {
                const int err = errno;
                clear_status();
                // A reader that went away (head, a closed pipe) ends the log
                // by SIGPIPE, quietly, as it ends every command.
                if (!closed_output(err)) {
                    message(std::string("cannot write the log: ") +
                            (options_.output.empty() ? "standard output" : options_.output) + ": " + std::strerror(err));
                    status = exit_usage;
                }
                return false;
            }
            ++count;
            last_lost = last_lost || !row.ok;
        }
        show_status(rows, count);
        for (const LogRow& row : rows)
            if (auto limit = limit_reached(row)) {
                clear_status();
                message(*limit);
                status = exit_limit;
                return false;
            }
        return !options_.count || count < *options_.count * static_cast<long long>(rows.size());
    });
    if (status == exit_usage)
        return status;
    clear_status();
    if (status == exit_done && last_lost)
        status = exit_no_answer;
    return status;
}

}  // namespace qv::ctl
