/*
 * Draws a CSV log as an SVG chart: the whole log is read into memory, parsed by read_log_csv,
 * drawn by plot_svg and put in place by a rename, so failing on the way leaves an existing chart
 * untouched.
 */
#include "ctl/plot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ctl/exit_status.h"
#include "ctl/messages.h"
#include "ctl/plot_data.h"
#include "ctl/plot_svg.h"

namespace qv::ctl {

int run_plot(const std::string& input, const std::string& output)
{
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return fail(exit_usage, "cannot read the log: " + input + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    Result<PlotData> data = read_log_csv(text.str());
    if (!data)
        return fail(exit_usage, "not a log: " + input + ": " + data.error());
    const PlotData& d = *data;
    bool any = false;
    for (const PlotPoint& p : d.points)
        any = any || p.ok;
    // A log made up only of lost rows parses well but has nothing to draw.
    if (!any)
        return fail(exit_usage, "no readings to plot: " + input);

    const std::string svg = plot_svg(d);
    // Written beside the target and renamed, so a reader never sees half a chart.
    const std::string temp = output + "." + std::to_string(::getpid()) + ".tmp";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << svg;
        out.flush();
        if (!out) {
            // Saved because remove may change errno before the message is built.
            const int err = errno;
            std::remove(temp.c_str());
            return fail(exit_usage, "cannot write the chart: " + output + ": " + std::strerror(err));
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        const int err = errno;
        std::remove(temp.c_str());
        return fail(exit_usage, "cannot write the chart: " + output + ": " + std::strerror(err));
    }
    return exit_done;
}

}  // namespace qv::ctl
