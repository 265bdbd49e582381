/*
 * Reads a CSV log line by line into chart points and stops at the first line that does not fit.
 * The header must come before any row. A row goes through split, then number for the fields the
 * chart needs, then range and time-order checks before it joins the points. The fields are views
 * into the caller's text, so the start time is copied out.
 */
#include "ctl/plot_data.h"

#include <charconv>
#include <cmath>

#include "ctl/log_rows.h"

namespace qv::ctl {
namespace {

// Every comma cuts, quoted or not, and empty fields stay: "a,,b" gives three fields and a trailing
// comma gives an empty last one, so the column count is exact.
std::vector<std::string_view> split(std::string_view line)
{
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
    // from_chars skips no leading space, and the end check refuses a tail: "12x" stops at the x
    // and fails, as does an empty field.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

constexpr double max_elapsed_s = 1e9;   // some thirty years

enum Column { time_col = 0, elapsed_col = 1, port_col = 2, status_col = 3, temp_col = 4, th_col = 6, tl_col = 7 };
constexpr size_t columns = 15;

}  // namespace

Result<PlotData> read_log_csv(std::string_view csv)
{
    PlotData data;
    size_t line_no = 0;
    bool header_seen = false;
    while (!csv.empty()) {
        const size_t nl = csv.find('\n');
        std::string_view line = csv.substr(0, nl);
        csv.remove_prefix(nl == std::string_view::npos ? csv.size() : nl + 1);
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::string where = "line " + std::to_string(line_no);
        if (!header_seen) {
            if (line != csv_header)
                return Error{where + " is not the header of a qv7734ctl log"};
            header_seen = true;
            continue;
        }
        const std::vector<std::string_view> f = split(line);
        if (f.size() != columns)
            return Error{where + " has " + std::to_string(f.size()) + " fields, not " + std::to_string(columns)};
        PlotPoint p;
        bool good = number(f[elapsed_col], p.elapsed_s) && number(f[port_col], data.port);
        if (f[status_col] == "ok") {
            p.ok = true;
            good = good && number(f[temp_col], p.temp_c) && number(f[th_col], p.th_c) && number(f[tl_col], p.tl_c);
        } else if (f[status_col] != "lost") {
            good = false;
        }
        // What no log holds: a chart must never be asked to draw it.
        const auto degrees = [](int c) { return c >= -128 && c <= 127; };
        // from_chars reads "inf" and "nan" as doubles, hence isfinite. A lost row passes the
        // degree checks on its zeros.
        good = good && std::isfinite(p.elapsed_s) && p.elapsed_s >= 0 && p.elapsed_s <= max_elapsed_s &&
               data.port >= 1 && data.port <= 3 && degrees(p.temp_c) && degrees(p.th_c) && degrees(p.tl_c);
        if (!good)
            return Error{where + " is not a row of a qv7734ctl log"};
        // Equal times pass; only a step backwards is refused.
        if (!data.points.empty() && p.elapsed_s < data.points.back().elapsed_s)
            return Error{where + " goes back in time"};
        if (data.points.empty())
            data.start_time = std::string(f[time_col]);
        data.points.push_back(p);
    }
    if (!header_seen)
        return Error{"empty, not a qv7734ctl log"};
    return data;
}

}  // namespace qv::ctl
