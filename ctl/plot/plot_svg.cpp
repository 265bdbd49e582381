/*
 * Draws the data of a log as one SVG text of fixed size. plot_svg first finds the ranges of time
 * and temperature and widens them to round steps, then fixes the Scale that turns both into
 * pixels, and after that appends the elements. SVG paints in document order, so the order of the
 * appends is the order of the layers: shading, grid, frame, curves, legend. Gaps and points are
 * both in time order, which lets the loops over the points step through the gaps once, without
 * searching.
 */
#include "ctl/plot/plot_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "machine/civil_time.h"

namespace qv::ctl {
namespace {

constexpr double width = 900, height = 460;
constexpr double left = 70, right = 150, top = 56, bottom = 64;
// The plotting area comes to 680 by 340; the wide right margin holds the legend.
constexpr double plot_w = width - left - right, plot_h = height - top - bottom;

constexpr const char* temp_colour = "#1f3b73";
constexpr const char* th_colour = "#d7301f";   // TH things are light red on the screen
constexpr const char* tl_colour = "#0095b6";   // TL things light cyan
constexpr const char* lost_colour = "#e6e6e6";
// Where the log has no rows: hatched, apart from the plain gray of no answer.
constexpr const char* gap_fill = "url(#no-rows)";
// The id here must stay the one that gap_fill names, or the hatched areas lose their fill.
constexpr const char* gap_pattern =
    "<defs><pattern id=\"no-rows\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffffff\"/>"
    "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#c8c8c8\" stroke-width=\"2\"/></pattern></defs>\n";

// A tenth of a pixel is enough for the eye and keeps the file short, as a log gives up to
// thousands of points.
std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Each character is looked at once, so the ampersand of a replacement is not itself escaped again.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// "2026-12-24T09:03:54.136+01:00" as "2026-12-24 09:03:54 +01:00".
std::string readable_time(const std::string& iso)
{
    // Text of another shape is returned as it is, among it the empty start time of a log with no
    // rows.
    if (iso.size() != 29 || iso[10] != 'T' || iso[19] != '.')
        return iso;
    return iso.substr(0, 10) + " " + iso.substr(11, 8) + " " + iso.substr(23);
}

// SVG counts y downwards, so the lowest temperature sits at top + plot_h and the highest at top. y
// divides by c1 - c0, which plot_svg keeps above zero by its margins; x puts a span of zero at the
// left edge instead of dividing.
struct Scale {
    double t0, t1, c0, c1;
    double x(double t) const { return left + (t1 > t0 ? (t - t0) / (t1 - t0) : 0.0) * plot_w; }
    double y(double c) const { return top + plot_h - (c - c0) / (c1 - c0) * plot_h; }
};

// One polyline per run of answered rows; `value` picks the reading, `steps`
// holds each value until the next row (a set point changes at a row).
std::string series(const PlotData& d, const Scale& s, int PlotPoint::*value, bool steps, const char* colour,
                   const char* extra)
{
    std::string out;
    std::string points;
    size_t in_run = 0;
    const PlotPoint* single = nullptr;
    // Ends the run under way and readies the next. It does nothing when no row was added, so two
    // lost rows in a row are harmless.
    auto flush = [&] {
        // A run of one row has no line to draw: a marker shows it.
        if (in_run == 1)
            out += "<circle cx=\"" + num(s.x(single->elapsed_s)) + "\" cy=\"" + num(s.y(single->*value)) + "\" r=\"3\" fill=\"" +
                   std::string(colour) + "\"/>\n";
        else if (!points.empty())
            out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" " + extra + " points=\"" + points +
                   "\"/>\n";
        points.clear();
        in_run = 0;
    };
    const PlotPoint* previous = nullptr;
    double last_t = 0;
    size_t gap = 0;
    for (const PlotPoint& p : d.points) {
        // A stretch with no rows between this row and the one before.
        while (gap < d.gaps.size() && d.gaps[gap].to_s <= last_t)
            ++gap;
        // True for the first row after a gap. With rows at 2 s and 60 s and a gap between them,
        // the row at 60 finds last_t at 2 and the gap ending at 60, so the line breaks; the row
        // after it moves past that gap.
        const bool after_gap = gap < d.gaps.size() && d.gaps[gap].to_s <= p.elapsed_s;
        last_t = p.elapsed_s;
        if (!p.ok || after_gap) {
            flush();
            // Cleared so that a stepped line does not carry the old value across the break.
            previous = nullptr;
            if (!p.ok)
                continue;
        }
        // The extra point has the new time and the old value, which makes a corner: a change from
        // 25 to 28 is drawn flat to this row and then straight up.
        if (steps && previous)
            points += num(s.x(p.elapsed_s)) + "," + num(s.y(previous->*value)) + " ";
        points += num(s.x(p.elapsed_s)) + "," + num(s.y(p.*value)) + " ";
        previous = &p;
        single = &p;
        ++in_run;
    }
    // The last run has no lost row or gap after it to end it.
    flush();
    return out;
}

// The local clock of a log long enough to be read by it: seconds since the
// epoch as the log's own UTC offset reads them.
struct ClockAxis {
    int64_t local_at_t0 = 0;      // at the first row
    int offset_min = 0;
    bool crosses_midnight = false;
};

std::string two(int64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(v));
    return text;
}

std::string utc_offset(int minutes)
{
    // The sign is taken off first because division and remainder would both carry it: -90 becomes
    // UTC-01:30.
    const int m = minutes < 0 ? -minutes : minutes;
    return std::string("UTC") + (minutes < 0 ? "-" : "+") + two(m / 60) + ":" + two(m % 60);
}

std::string civil_date(int64_t local_s)
{
    const std::optional<CivilTime> t = civil_from_seconds(local_s);
    if (!t)
        return "";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t->year, t->month, t->day);
    return text;
}

int64_t floor_div(int64_t a, int64_t b)
{
    // Plain division rounds towards zero, which would put the second before the epoch in day 0;
    // this gives day -1, as local times before 1970 need.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

// Rounds up to 1, 2 or 5 times a power of ten: a span of 12 over 6 ticks gives 2, a span of 47
// gives 7.8 and so 10. The result is at least 1, since the labels are whole degrees and would
// repeat on a finer step. The tiny minimum span keeps log10 away from zero.
double nice_step(double span, int ticks)
{
    const double raw = std::max(span, 1e-9) / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return std::max(1.0, m * power);
    return std::max(1.0, 10.0 * power);
}

// Steps that suit a clock, not powers of ten: one hour over 8 ticks asks for 450 s and gets 600.
// Beyond a day the step is whole days, so 30 days ask for 3.75 and get 4.
double time_step(double span_s, int ticks)
{
    constexpr std::array<double, 18> steps = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                                              3600, 7200, 10800, 21600, 43200, 86400};
    const double raw = span_s / ticks;
    for (double s : steps)
        if (s >= raw)
            return s;
    return std::ceil(raw / 86400) * 86400;
}

std::string time_label(double elapsed_s, bool hours)
{
    // Rounded once to whole seconds before it is split, so no part can show 60: 3725 s is 1:02:05
    // with hours and 62:05 without.
    const long total = std::lround(elapsed_s);
    char text[32];
    if (hours)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string plot_svg(const PlotData& d)
{
    Scale s{0, 1, 0, 1};
    bool any = false;
    bool lost = false;
    const double first = d.points.empty() ? 0 : d.points.front().elapsed_s;
    double last = first;
    // Lost rows stretch the time axis but not the temperatures, as their readings are just zeros.
    // Both set points count towards the range, so their lines stay inside the frame.
    for (const PlotPoint& p : d.points) {
        last = std::max(last, p.elapsed_s);
        lost = lost || !p.ok;
        if (!p.ok)
            continue;
        const int lo = std::min({p.temp_c, p.th_c, p.tl_c}), hi = std::max({p.temp_c, p.th_c, p.tl_c});
        s.c0 = any ? std::min(s.c0, double(lo)) : lo;
        s.c1 = any ? std::max(s.c1, double(hi)) : hi;
        any = true;
    }
    // One moment alone stands in the middle of a second, not on the axis.
    s.t0 = last > first ? first : first - 0.5;
    // A log shorter than a second still gets an axis of one second, so the finest tick step of 1 s
    // fits.
    s.t1 = last > first ? std::max(last, first + 1) : first + 0.5;
    if (!any) {
        // Nothing answered: a room's temperatures, for the outage alone.
        s.c0 = 15;
        s.c1 = 30;
    }
    // The 2 is the degree of margin added on both sides below. Readings from 20 to 27 give a span
    // of 9, a step of 2 and an axis from 18 to 28; readings all at 20 still give 19 to 21, so the
    // scale has a height.
    const double c_step = nice_step(s.c1 - s.c0 + 2, 6);
    s.c0 = std::floor((s.c0 - 1) / c_step) * c_step;
    s.c1 = std::ceil((s.c1 + 1) / c_step) * c_step;
    const double t_step = time_step(s.t1 - s.t0, 8);
    const bool hours = s.t1 >= 3600;
    // Past an hour the clock tells more than the time elapsed.
    std::optional<ClockAxis> clock;
    // If the start time cannot be read, `clock` stays empty and the axis falls back to elapsed
    // time.
    if (s.t1 - s.t0 >= 3600)
        if (const std::optional<LogTime> start = parse_log_time(d.start_time)) {
            ClockAxis c;
            c.offset_min = start->offset_min;
            c.local_at_t0 = floor_div(start->epoch_ms, 1000) + start->offset_min * 60;
            c.crosses_midnight = floor_div(c.local_at_t0, 86400) != floor_div(c.local_at_t0 + std::llround(s.t1 - s.t0), 86400);
            clock = c;
        }
    // The ticks: round clock times, or round times from the first row.
    std::vector<double> ticks;
    if (clock) {
        const int64_t step = static_cast<int64_t>(t_step);
        // The first tick is the start rounded up to a multiple of the step in local time, so ticks
        // fall on round clock readings: a log from 09:03:54 with a step of 600 s has its first at
        // 09:10:00, 366 s from the left edge.
        for (int64_t l = floor_div(clock->local_at_t0 + step - 1, step) * step;
             static_cast<double>(l - clock->local_at_t0) + s.t0 <= s.t1 + 1e-9; l += step)
            ticks.push_back(static_cast<double>(l - clock->local_at_t0) + s.t0);
    } else {
        // The small allowance keeps a last tick that rounding has pushed just past the end.
        for (double t = std::ceil(s.t0 / t_step) * t_step; t <= s.t1 + 1e-9; t += t_step)
            ticks.push_back(t);
    }
    // The inverse of the sum that made the clock ticks, rounded to undo floating-point error. It
    // reads `clock`, so it may be called only when that is set.
    const auto local_at = [&](double t) { return clock->local_at_t0 + std::llround(t - s.t0); };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">QV7734 on LPT" +
           std::to_string(d.port) + "</text>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"42\" fill=\"#555555\">log from " + escape(readable_time(d.start_time)) + ", " +
           std::to_string(d.rows) + (d.rows == 1 ? " row" : " rows") + "</text>\n";

    // The stretches with no rows, and those in which the part did not
    // answer: from the lost row to the next row, or to a stretch with none.
    if (!d.gaps.empty())
        svg += gap_pattern;
    for (const PlotGap& g : d.gaps) {
        // At least one pixel wide, so that a short gap in a long log can still be seen.
        const double x0 = s.x(g.from_s), x1 = std::max(s.x(g.to_s), x0 + 1.0);
        svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
               num(plot_h) + "\" fill=\"" + gap_fill + "\"/>\n";
    }
    size_t gap = 0;
    for (size_t i = 0; i < d.points.size(); ++i) {
        if (d.points[i].ok)
            continue;
        // The last row has no next row and gets a width of zero here, which the minimum of one
        // pixel below makes visible.
        double t_end = i + 1 < d.points.size() ? d.points[i + 1].elapsed_s : d.points[i].elapsed_s;
        while (gap < d.gaps.size() && d.gaps[gap].to_s <= d.points[i].elapsed_s)
            ++gap;
        // Where a gap begins before the next row, the gray stops one usual interval into it. With
        // a lost row at 10 s, a gap from 10 to 60 and an interval of 1 s, gray covers 10 to 11 and
        // the hatching shows from there on.
        if (gap < d.gaps.size() && d.gaps[gap].from_s < t_end)
            t_end = std::min(d.gaps[gap].from_s + d.interval_s, d.gaps[gap].to_s);
        const double x0 = s.x(d.points[i].elapsed_s), x1 = std::max(s.x(t_end), x0 + 1.0);
        svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
               num(plot_h) + "\" fill=\"" + lost_colour + "\"/>\n";
    }

    // Grid, ticks and labels.
    svg += "<g stroke=\"#d0d0d0\" stroke-width=\"1\">\n";
    for (double c = s.c0; c <= s.c1 + 1e-9; c += c_step)
        svg += "<line x1=\"" + num(left) + "\" y1=\"" + num(s.y(c)) + "\" x2=\"" + num(left + plot_w) + "\" y2=\"" +
               num(s.y(c)) + "\"/>\n";
    for (double t : ticks)
        svg += "<line x1=\"" + num(s.x(t)) + "\" y1=\"" + num(top) + "\" x2=\"" + num(s.x(t)) + "\" y2=\"" +
               num(top + plot_h) + "\"/>\n";
    svg += "</g>\n<g fill=\"#333333\">\n";
    for (double c = s.c0; c <= s.c1 + 1e-9; c += c_step)
        svg += "<text x=\"" + num(left - 8) + "\" y=\"" + num(s.y(c) + 4) + "\" text-anchor=\"end\">" +
               std::to_string(std::lround(c)) + "</text>\n";
    // One day before the first, so the first tick counts as a new day and gets its date too.
    int64_t last_day = clock ? floor_div(clock->local_at_t0, 86400) - 1 : 0;
    for (double t : ticks) {
        if (!clock) {
            svg += "<text x=\"" + num(s.x(t)) + "\" y=\"" + num(top + plot_h + 18) + "\" text-anchor=\"middle\">" +
                   time_label(t, hours) + "</text>\n";
            continue;
        }
        const int64_t l = local_at(t);
        // Seconds since local midnight; floor_div keeps them from 0 to 86399 for times before 1970
        // as well.
        const int64_t in_day = l - floor_div(l, 86400) * 86400;
        svg += "<text x=\"" + num(s.x(t)) + "\" y=\"" + num(top + plot_h + 18) + "\" text-anchor=\"middle\">" +
               two(in_day / 3600) + ":" + two(in_day / 60 % 60) + "</text>\n";
        // The date under the first tick of each day, where the log has more than one.
        if (clock->crosses_midnight && floor_div(l, 86400) != last_day) {
            last_day = floor_div(l, 86400);
            svg += "<text x=\"" + num(s.x(t)) + "\" y=\"" + num(top + plot_h + 32) + "\" text-anchor=\"middle\">" +
                   civil_date(l) + "</text>\n";
        }
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(plot_w) + "\" height=\"" +
           num(plot_h) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
    svg += "<text x=\"" + num(left + plot_w / 2) + "\" y=\"" + num(height - 18) +
           "\" text-anchor=\"middle\">" +
           (clock ? std::string(clock->crosses_midnight ? "date and clock time (" : "clock time (") + utc_offset(clock->offset_min) + ")"
                  : "time from the first row (" + std::string(hours ? "h:min:s" : "min:s") + ")") +
           "</text>\n";
    svg += "<text transform=\"translate(22," + num(top + plot_h / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">temperature (°C)</text>\n";

    // The temperature is drawn last, to lie on top where it meets a set point. It joins its rows
    // by straight lines, while TH and TL are stepped.
    svg += series(d, s, &PlotPoint::th_c, true, th_colour, "stroke-width=\"1.5\" stroke-dasharray=\"6 3\"");
    svg += series(d, s, &PlotPoint::tl_c, true, tl_colour, "stroke-width=\"1.5\" stroke-dasharray=\"6 3\"");
    svg += series(d, s, &PlotPoint::temp_c, false, temp_colour, "stroke-width=\"2\" stroke-linejoin=\"round\"");

    // Legend.
    const double lx = left + plot_w + 16;
    struct Key {
        const char* label;
        const char* colour;
        const char* dash;
    };
    // The dashes repeat those given to series above and must change with them for the legend to
    // match the curves.
    const Key keys[] = {{"temperature", temp_colour, ""}, {"TH", th_colour, " stroke-dasharray=\"6 3\""},
                        {"TL", tl_colour, " stroke-dasharray=\"6 3\""}};
    double ly = top + 10;
    for (const Key& k : keys) {
        svg += "<line x1=\"" + num(lx) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(lx + 24) + "\" y2=\"" + num(ly) +
               "\" stroke=\"" + k.colour + "\" stroke-width=\"2\"" + k.dash + "/>\n";
        svg += "<text x=\"" + num(lx + 30) + "\" y=\"" + num(ly + 4) + "\">" + k.label + "</text>\n";
        ly += 22;
    }
    // The shadings only where the chart has them.
    const auto shading = [&](const char* fill, const char* label) {
        svg += "<rect x=\"" + num(lx) + "\" y=\"" + num(ly - 7) + "\" width=\"24\" height=\"14\" fill=\"" + fill +
               "\"/>\n<text x=\"" + num(lx + 30) + "\" y=\"" + num(ly + 4) + "\">" + label + "</text>\n";
        ly += 22;
    };
    // `lost` was set while the ranges were sought, from the same points whose lost rows were
    // shaded, so the entry appears exactly when gray was drawn.
    if (lost)
        shading(lost_colour, "no answer");
    if (!d.gaps.empty())
        shading(gap_fill, "no rows");
    svg += "</svg>\n";
    return svg;
}

}  // namespace qv::ctl
