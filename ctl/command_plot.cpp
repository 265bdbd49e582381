/*
 * Defines plot, which checks that a log and a chart were named and hands both to run_plot. It
 * opens no bench, so no port or part is involved.
 */
#include "ctl/bench_run.h"
#include "ctl/exit_status.h"
#include "ctl/flag_values.h"
#include "ctl/messages.h"
#include "ctl/plot.h"

namespace qv::ctl {

extern const Command plot_command = {
    .name = "plot",
    .synopsis = "LOG.csv -o FILE.svg",
    .summary = "draw a CSV log as an SVG line chart",
    .details = "LOG.csv: a CSV log written by qv7734ctl log.\n",
    .flags = {{"--output", "-o", "FILE.svg", "the SVG file to write", file_name, "@files"}},
    .words = {.files = "csv"},
    .max_args = 1,
    .run = [](const Invocation& inv) {
        // max_args only caps the count, so a missing log has to be caught here; front() below
        // needs at least one argument.
        if (inv.args.empty())
            return fail(exit_usage, "plot: no log named (qv7734ctl plot LOG.csv -o FILE.svg)");
        const std::optional<std::string> output = inv.value("--output");
        if (!output)
            return fail(exit_usage, "plot: no chart named (-o FILE.svg)");
        return run_plot(inv.args.front(), *output);
    },
};

}  // namespace qv::ctl
