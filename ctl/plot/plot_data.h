#pragma once
// A log written by `qv7734ctl log` (CSV or JSON Lines), read back for a
// chart line by line, in memory that does not grow with the log: past a
// few thousand rows, each stretch of time as wide as about a pixel of the
// chart keeps only the rows that show its extremes (the first and the last,
// the lowest and the highest of each reading, its first and last lost row),
// so no spike is lost and the chart stays small. Logs appended to one
// another (elapsed_s starting again) follow each other by their clock time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/result.h"

namespace qv::ctl {

struct PlotPoint {
    double elapsed_s = 0;         // from the first row, across appended logs
    bool ok = false;              // a lost row has no readings
    int temp_c = 0, th_c = 0, tl_c = 0;
};

// A stretch of the log with no row in it, longer than a few of its intervals.
struct PlotGap {
    double from_s = 0, to_s = 0;  // the rows on either side
};

struct PlotData {
    std::string start_time;       // the first row's time, as logged
    int port = 1;
    long long rows = 0;           // every row read, kept or not
    std::vector<PlotPoint> points;   // in time order
    double interval_s = 0;        // the usual time between rows (their median)
    std::vector<PlotGap> gaps;    // in time order
    long long skipped = 0;        // lines that are not rows
    std::string first_skipped;    // "line 899: 13 fields, not 15"
};

// A gap is a stretch without rows longer than this many intervals.
inline constexpr double gap_intervals = 3;

// A clock time of a log row: "2026-12-24T09:03:54.136+01:00".
struct LogTime {
    int64_t epoch_ms = 0;
    int offset_min = 0;           // east of UTC
};
std::optional<LogTime> parse_log_time(std::string_view text);

// The longest line a log row can be, with room to spare.
inline constexpr size_t max_log_line = 1024;

class LogReader {
public:
    // With `port`, only that port's rows of a log of several ports.
    explicit LogReader(std::optional<int> port = std::nullopt) : only_port_(port) {}

    // One line, without its newline. A line that is not a row is skipped
    // and counted; an error, naming the line, only when the text is not a
    // log at all (or a log of several ports, without --port).
    Status add_line(std::string_view line);
    // What was read; an error when it was not a log.
    Result<PlotData> finish();

private:
    struct Row {
        long long seq;
        PlotPoint p;
    };
    struct Bucket {
        std::vector<Row> keep;    // at most a handful, in the order read
    };
    // Why a row cannot follow the rows before it; nothing when it was taken.
    std::optional<std::string> add_row(const PlotPoint& p, const LogTime& time, std::string_view time_text);
    void skip(const std::string& why);
    void note_interval(double from_s, double to_s);
    void place(const Row& row);
    static void thin(Bucket& b);

    enum class Kind { unknown, csv, jsonl } kind_ = Kind::unknown;
    std::optional<int> only_port_;
    size_t line_no_ = 0;
    PlotData data_;
    // The timeline: the run under way starts at `offset_` from the first row.
    double offset_ = 0;
    double origin_ = 0;           // the first row's place: where bucket 0 starts
    double last_elapsed_ = -1;
    double last_x_ = 0;
    std::optional<LogTime> last_time_;
    // Until there are too many, every row; then buckets of `width_` seconds.
    std::vector<Row> all_;
    std::vector<Bucket> buckets_;
    double width_ = 0;
    // The intervals between rows: how many fall in each 2 % of a logarithmic
    // scale (for their median), and the stretches that may turn out to be
    // gaps, those too narrow to see on the chart given up as the log grows.
    std::vector<long long> interval_counts_;
    std::vector<PlotGap> long_intervals_;
};

// Every row of `text` (tests, small logs).
Result<PlotData> read_log_csv(std::string_view text);

}  // namespace qv::ctl
