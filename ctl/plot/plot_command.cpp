/*
 * Declares the plot subcommand and checks its command line. The lambda wants a log and then a
 * chart, failing with the usage status before run_plot is called, and returns what run_plot
 * returns.
 */
#include "ctl/base/command.h"
#include "ctl/base/exit_status.h"
#include "ctl/base/flag_values.h"
#include "ctl/base/messages.h"
#include "ctl/plot/plot.h"

namespace qv::ctl {
namespace {

constexpr Flag output = {"--output", "-o", "FILE.svg", "the SVG file to write (- for standard output)", file_name, "@files.svg"};

}  // namespace

extern const Command plot_command = {
    .name = "plot",
    .synopsis = "LOG -o FILE.svg",
    .summary = "draw a log (CSV or JSON Lines) as an SVG line chart",
    .details = "LOG: a log written by qv7734ctl log, of any length (- for standard input).\n"
               "A log over an hour is labelled with the clock time.\n"
               "A log of several ports (log --port 1,2) is drawn one port at a time: --port N.\n",
    .flags = {output},
    .words = {.files = "csv jsonl"},
    .max_args = 1,
    .run = [](const Invocation& inv) {
        if (inv.args.empty())
            return fail(exit_usage, "plot: no log named (qv7734ctl plot LOG -o FILE.svg)");
        const std::optional<std::string> chart = inv.value<std::string>(output);
        if (!chart)
            return fail(exit_usage, "plot: no chart named (-o FILE.svg)");
        // Without --port an empty optional goes on, not a default number: the reader then takes
        // the port of the log's first row and refuses a log that mixes ports.
        return run_plot(inv.args.front(), *chart, inv.given(port_flag) ? std::optional<int>(inv.port()) : std::nullopt);
    },
};

}  // namespace qv::ctl
