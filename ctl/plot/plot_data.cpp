/*
 * Turns the text of a log into the points, gaps and counts that a chart needs. Lines go to
 * add_line in file order: the first that is not empty settles the format, and a row that passes
 * the checks goes through add_row, which sets it on one continuous timeline, to note_interval and
 * place. finish comes after the last line, since the median interval, and with it what counts as a
 * gap, is known only then. A bad row is skipped and counted, while an Error says the text cannot
 * be charted, and read_log_csv stops there.
 */
#include "ctl/plot/plot_data.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ctl/base/log_columns.h"
#include "machine/civil_time.h"
#include "machine/text.h"

namespace qv::ctl {
namespace {

std::vector<std::string_view> split(std::string_view line)
{
    // Empty fields are kept, so the count shows whether a row is whole: "a,,b" gives three fields
    // and a trailing comma one more, empty. The views point into the caller's line and last no
    // longer than it.
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos)
            return fields;
        line.remove_prefix(comma + 1);
    }
}

template <typename T>
bool number(std::string_view text, T& out)
{
    // On failure `out` keeps what it held, so a caller must look at the result and not at the
    // value.
    const std::optional<T> n = whole_word_number<T>(text);
    if (n)
        out = *n;
    return n.has_value();
}

constexpr double max_elapsed_s = 1e9;   // some thirty years

enum Column { time_col = 0, elapsed_col = 1, port_col = 2, status_col = 3, temp_col = 4, th_col = 6, tl_col = 7 };
constexpr size_t columns = 15;

// Rows kept one by one up to this many; beyond, as many buckets at most.
constexpr size_t max_rows_kept = 4096;
// Doubling the width halves the buckets in use, so their number stays within this limit however
// long the log gets.
constexpr size_t max_buckets = 1024;

bool degrees(int c)
{
    return c >= -128 && c <= 127;
}

}  // namespace

std::optional<LogTime> parse_log_time(std::string_view t)
{
    // 2026-12-24T09:03:54.136+01:00
    if (t.size() != 29 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.' ||
        (t[23] != '+' && t[23] != '-') || t[26] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second, ms, oh, om;
    if (!number(t.substr(0, 4), year) || !number(t.substr(5, 2), month) || !number(t.substr(8, 2), day) ||
        !number(t.substr(11, 2), hour) || !number(t.substr(14, 2), minute) || !number(t.substr(17, 2), second) ||
        !number(t.substr(20, 3), ms) || !number(t.substr(24, 2), oh) || !number(t.substr(27, 2), om))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || oh > 23 || om > 59)
        return std::nullopt;
    // A leap second (:60) counts as the next minute's first.
    const std::optional<int64_t> local_s = seconds_from_civil({year, month, day, hour, minute, std::min(second, 59)});
    if (!local_s)
        return std::nullopt;
    // The offset is taken off to reach UTC: 09:03:54.136+01:00 has offset 60, so 3600 s go and
    // 08:03:54.136 remains. The sign is read apart from the digits, which makes -00:30 come out as
    // -30.
    const int offset = (t[23] == '-' ? -1 : 1) * (oh * 60 + om);
    return LogTime{(*local_s + (second - std::min(second, 59)) - offset * 60) * 1000 + ms, offset};
}

Status LogReader::add_line(std::string_view line)
{
    // Counted before any return, so that blank and refused lines keep the numbers in messages
    // equal to those of the file.
    ++line_no_;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return {};
    const std::string where = "line " + std::to_string(line_no_);
    if (line.size() > max_log_line)
        return Error{where + " is longer than any row of a log"};
    if (kind_ == Kind::unknown) {
        if (line.front() == '{') {
            // JSON Lines has no header: this first line is a row itself and goes on to be read
            // below, where the CSV header returns.
            kind_ = Kind::jsonl;
        } else {
            if (line != csv_header)
                return Error{where + " is not the header of a qv7734ctl log"};
            kind_ = Kind::csv;
            return {};
        }
    }
    PlotPoint p;
    std::string time;
    int port = 0;
    bool good = true;
    if (kind_ == Kind::csv) {
        const std::vector<std::string_view> f = split(line);
        if (f.size() != columns) {
            skip(std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") + ", not " + std::to_string(columns));
            return {};
        }
        good = number(f[elapsed_col], p.elapsed_s) && number(f[port_col], port);
        if (f[status_col] == "ok") {
            p.ok = true;
            good = good && number(f[temp_col], p.temp_c) && number(f[th_col], p.th_c) && number(f[tl_col], p.tl_c);
        } else if (f[status_col] != "lost") {
            good = false;
        }
        time = std::string(f[time_col]);
    } else {
        // With exceptions off, text that is not JSON gives a discarded value; it is no object, so
        // the line is skipped like any other bad row.
        const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        const auto whole = [&](const char* key, int& out) {
            const auto it = row.find(key);
            if (it == row.end() || !it->is_number_integer())
                return false;
            const long long v = it->get<long long>();
            // Anything outside -1000 to 1000 becomes 1000, which the checks on port and degrees
            // both refuse. A plain cast could wrap a huge number round into a valid one.
            out = v >= -1000 && v <= 1000 ? static_cast<int>(v) : 1000;
            return true;
        };
        // The order matters: `row` is const, and [] on a const object needs the key to be there,
        // so contains comes before each lookup and is_object before them all.
        good = row.is_object() && row.contains("time") && row["time"].is_string() && row.contains("elapsed_s") &&
               row["elapsed_s"].is_number() && whole("port", port) && row.contains("status") &&
               row["status"].is_string();
        if (good) {
            p.elapsed_s = row["elapsed_s"].get<double>();
            time = row["time"].get<std::string>();
            const std::string status = row["status"].get<std::string>();
            p.ok = status == "ok";
            if (p.ok)
                good = whole("temp_c", p.temp_c) && whole("th_c", p.th_c) && whole("tl_c", p.tl_c);
            else
                good = status == "lost";
        }
    }
    // What no log holds: a chart must never be asked to draw it.
    good = good && std::isfinite(p.elapsed_s) && p.elapsed_s >= 0 && p.elapsed_s <= max_elapsed_s && port >= 1 &&
           port <= 3 && degrees(p.temp_c) && degrees(p.th_c) && degrees(p.tl_c);
    if (!good) {
        skip("not a row of a qv7734ctl log");
        return {};
    }
    // Checked before the port filter, so a bad line counts as skipped even when its port is not
    // the one asked for.
    const std::optional<LogTime> t = parse_log_time(time);
    if (!t) {
        skip("the time is not a date and time");
        return {};
    }
    // A log of several ports holds one series each; the chart draws one.
    if (only_port_ && port != *only_port_)
        return {};
    if (data_.rows != 0 && port != data_.port)
        return Error{where + " is of LPT" + std::to_string(port) + " and the rows before it of LPT" +
                     std::to_string(data_.port) + ": plot draws the log of one port (name it with --port N)"};
    data_.port = port;
    if (std::optional<std::string> refused = add_row(p, *t, time))
        skip(*refused);
    return {};
}

void LogReader::skip(const std::string& why)
{
    if (data_.skipped++ == 0)
        data_.first_skipped = "line " + std::to_string(line_no_) + ": " + why;
}

std::optional<std::string> LogReader::add_row(const PlotPoint& read, const LogTime& t, std::string_view time)
{
    // `read` keeps the elapsed time as logged and `p` gets its place on the joined timeline. The
    // next row's restart test needs the first, the chart the second.
    PlotPoint p = read;
    double offset = offset_;
    if (data_.rows != 0 && p.elapsed_s < last_elapsed_) {
        // A log appended to another starts its elapsed time again: it
        // follows by the clock, or the row goes back in time.
        if (!last_time_ || t.epoch_ms < last_time_->epoch_ms)
            return "goes back in time";
        // Chosen so that this row lands as far after the last one as the clock says. With the last
        // row at 100 s and a new run's first row, elapsed 0, logged 30 s later, the offset is 130;
        // that run's row at 5 s then lands at 135.
        offset = last_x_ + static_cast<double>(t.epoch_ms - last_time_->epoch_ms) / 1000.0 - p.elapsed_s;
    }
    p.elapsed_s += offset;
    if (p.elapsed_s > max_elapsed_s)
        return "not a row of a qv7734ctl log";
    // State changes only from here on, after both refusals, so a refused row leaves no trace in
    // the timeline and the next row is compared with the last good one.
    offset_ = offset;
    last_elapsed_ = read.elapsed_s;
    if (data_.rows == 0) {
        data_.start_time = std::string(time);
        // Set before the first place call, which measures buckets from it, and not moved
        // afterwards: merging buckets relies on a fixed start.
        origin_ = p.elapsed_s;
    } else {
        note_interval(last_x_, p.elapsed_s);
    }
    last_x_ = p.elapsed_s;
    last_time_ = t;
    place(Row{data_.rows++, p});
    return std::nullopt;
}

namespace {

// Intervals on a logarithmic scale from a millisecond, 2 % a step; the
// first counts those of no time at all.
constexpr double interval_floor_s = 1e-3, interval_step = 1.02;
// The longest interval allowed, 1e9 s, is 1e12 times the floor; ln(1e12) / ln(1.02) is about 1395,
// so it falls within the scale.
constexpr size_t interval_steps = 1400;   // past 1e9 s
// Long intervals kept at most, and the narrowest kept: a part of the
// chart's width too small to see.
constexpr size_t max_long_intervals = 4096;
constexpr double visible_part = 1.0 / 4000;

size_t interval_index(double dt)
{
    if (dt < interval_floor_s)
        return 0;
    const double steps = std::log(dt / interval_floor_s) / std::log(interval_step);
    return std::min(interval_steps - 1, 1 + static_cast<size_t>(steps));
}

double interval_of(size_t index)
{
    // Step i runs from floor * 1.02^(i-1) to floor * 1.02^i, and the half puts the answer in the
    // middle. An interval of 1 s has index 349 and reads back as about 0.993 s, so a median is
    // good to about 1 %.
    return index == 0 ? 0 : interval_floor_s * std::pow(interval_step, static_cast<double>(index) - 0.5);
}

}  // namespace

void LogReader::note_interval(double from_s, double to_s)
{
    if (interval_counts_.empty())
        interval_counts_.resize(interval_steps);
    const double dt = to_s - from_s;
    ++interval_counts_[interval_index(dt)];
    // The threshold grows with the log: 4000 s in, a stretch of 1 s or less is not kept. Stretches
    // do not overlap, so fewer than 4000 can each be wider than this, and the pruning below brings
    // the list back under its limit.
    const double narrowest = (to_s - origin_) * visible_part;
    if (dt <= narrowest)
        return;
    long_intervals_.push_back({from_s, to_s});
    if (long_intervals_.size() > max_long_intervals)
        std::erase_if(long_intervals_, [&](const PlotGap& g) { return g.to_s - g.from_s <= narrowest; });
}

void LogReader::thin(Bucket& b)
{
    // The rows that show the bucket's extremes, each once, in the order read.
    std::vector<Row>& rows = b.keep;
    if (rows.size() <= 2)
        return;
    // Rows are marked by `seq`, not by pointer, because erase_if moves rows while it works. At
    // most ten are wanted: two ends, six extremes and two lost rows. Strict comparisons below give
    // a tie to the earlier row.
    std::vector<long long> wanted{rows.front().seq, rows.back().seq};
    const Row* lowest[3] = {nullptr, nullptr, nullptr};
    const Row* highest[3] = {nullptr, nullptr, nullptr};
    const Row* first_lost = nullptr;
    const Row* last_lost = nullptr;
    for (const Row& r : rows) {
        if (!r.p.ok) {
            first_lost = first_lost ? first_lost : &r;
            last_lost = &r;
            continue;
        }
        const int values[3] = {r.p.temp_c, r.p.th_c, r.p.tl_c};
        for (int i = 0; i < 3; ++i) {
            const auto value_of = [&](const Row* x) { return i == 0 ? x->p.temp_c : i == 1 ? x->p.th_c : x->p.tl_c; };
            if (!lowest[i] || values[i] < value_of(lowest[i]))
                lowest[i] = &r;
            if (!highest[i] || values[i] > value_of(highest[i]))
                highest[i] = &r;
        }
    }
    for (const Row* r : {lowest[0], highest[0], lowest[1], highest[1], lowest[2], highest[2], first_lost, last_lost})
        if (r)
            wanted.push_back(r->seq);
    std::erase_if(rows, [&](const Row& r) { return std::find(wanted.begin(), wanted.end(), r.seq) == wanted.end(); });
}

void LogReader::place(const Row& row)
{
    if (width_ == 0) {
        all_.push_back(row);
        if (all_.size() <= max_rows_kept)
            return;
        // Too many to draw one by one: into buckets over the span so far.
        const double span = std::max(all_.back().p.elapsed_s - all_.front().p.elapsed_s, 1e-3);
        // The span so far fills half the buckets and leaves the rest for growth: 4097 rows a
        // second apart span 4096 s, giving 8 s a bucket. A width other than 0 also switches place
        // to buckets, which the calls below depend on.
        width_ = span / (max_buckets / 2);
        std::vector<Row> rows;
        rows.swap(all_);
        for (const Row& r : rows)
            place(r);
        return;
    }
    size_t index = static_cast<size_t>((row.p.elapsed_s - origin_) / width_);
    // Bucket i goes into i / 2, which fits because the start stays put and the width doubles:
    // index 1030 becomes 515. A row far ahead may need several rounds. Thinning rows already
    // thinned loses no extreme, as the lowest of the kept lows is still the lowest.
    while (index >= max_buckets) {
        // Twice as wide: each pair of buckets becomes one.
        std::vector<Bucket> merged((buckets_.size() + 1) / 2);
        for (size_t i = 0; i < buckets_.size(); ++i) {
            std::vector<Row>& into = merged[i / 2].keep;
            into.insert(into.end(), buckets_[i].keep.begin(), buckets_[i].keep.end());
        }
        for (Bucket& b : merged)
            thin(b);
        buckets_.swap(merged);
        width_ *= 2;
        index = static_cast<size_t>((row.p.elapsed_s - origin_) / width_);
    }
    // Buckets for a time without rows are made too and stay empty; finish adds nothing for them.
    if (buckets_.size() <= index)
        buckets_.resize(index + 1);
    Bucket& b = buckets_[index];
    b.keep.push_back(row);
    // Sorting out the extremes at 17 rows, and not at each new one, spares work, as thin leaves
    // ten at most.
    if (b.keep.size() > 16)
        thin(b);
}

Result<PlotData> LogReader::finish()
{
    // The format is known once a header or a JSON line is seen, so a CSV log of its header alone
    // passes here and gives data with no points.
    if (kind_ == Kind::unknown)
        return Error{"empty, not a qv7734ctl log"};
    if (only_port_ && data_.rows == 0)
        return Error{"no row of LPT" + std::to_string(*only_port_)};
    PlotData data = data_;
    long long intervals = 0, seen = 0;
    for (long long n : interval_counts_)
        intervals += n;
    // The median is the first step at which half the intervals are reached. With four of 1 s and
    // one of 60 s, seen is 4 and 8 >= 5, so it is about 0.993 s; beyond three times that, 2.98 s,
    // the 60 s stretch is a gap.
    for (size_t i = 0; i < interval_counts_.size(); ++i) {
        seen += interval_counts_[i];
        if (2 * seen >= intervals) {
            data.interval_s = interval_of(i);
            break;
        }
    }
    if (intervals > 0)
        for (const PlotGap& g : long_intervals_)
            if (g.to_s - g.from_s > gap_intervals * std::max(data.interval_s, interval_floor_s))
                data.gaps.push_back(g);
    // A bucket may hold up to 16 rows between thinnings, so a last pass trims them. Either all_ or
    // buckets_ is empty by now, so the two loops below do not mix rows and time order holds.
    for (Bucket& b : buckets_)
        thin(b);
    for (const Row& r : all_)
        data.points.push_back(r.p);
    for (const Bucket& b : buckets_)
        for (const Row& r : b.keep)
            data.points.push_back(r.p);
    return data;
}

Result<PlotData> read_log_csv(std::string_view text)
{
    LogReader reader;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (Status s = reader.add_line(text.substr(0, nl)); !s)
            return Error{s.error()};
        // A last line without a newline is still read, and a newline at the very end starts no
        // further line.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return reader.finish();
}

}  // namespace qv::ctl
