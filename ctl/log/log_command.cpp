/*
 * Turns the log command's flags into LogOptions and runs a LogRun on the bench. Contradictory
 * flags are refused first, then the output file is opened, and only then does run_on_bench start
 * the body that reads the ports. The file is not emptied until LogRun::run, so a bench that fails
 * to open leaves an older log as it was.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include "ctl/base/exit_status.h"
#include "ctl/base/flag_values.h"
#include "ctl/base/messages.h"
#include "ctl/log/log_run.h"
#include "ctl/session/bench_run.h"
#include "machine/setup/setup.h"

namespace qv::ctl {

namespace {

constexpr Flag interval = {"--interval", "", "S", "seconds between rows, at least 0.1 (default 1)", seconds_from_a_tenth};
constexpr Flag count = {"--count", "", "N", "stop after N rows", count_above_zero};
constexpr Flag duration = {"--duration", "", "S", "stop after the rows due within S seconds", seconds_above_zero};
constexpr Flag format = {"--format", "", "csv|jsonl", "csv (default) or jsonl", log_format, "csv jsonl"};
constexpr Flag output = {"--output", "-o", "FILE", "write the rows to FILE instead of standard output", file_name, "@files"};
constexpr Flag append = {"--append", "", "", "add the rows to a log of the same kind in FILE, with no second header"};
// A reading equal to the limit counts: --above 30 ends the log at 30 °C. When one reading meets
// both limits, the message names this one, since limit_reached tests it first.
constexpr Flag above = {"--above", "", "C", "end with status 1 at the first temperature at or above C", temperature_limit};
constexpr Flag below = {"--below", "", "C", "end with status 1 at the first temperature at or below C", temperature_limit};
constexpr Flag progress = {"--progress", "", "", "show the live status line on standard error, wherever the rows go"};
constexpr Flag no_progress = {"--no-progress", "", "", "never show the live status line"};

}  // namespace

extern const Command log_command = {
    .name = "log",
    .summary = "read temp, TH, TL and config at a steady interval until stopped",
    .details = "Rows as CSV with a header (or JSON Lines), each written out at once; Ctrl-C\n"
               "ends the log after the row under way, and then by that signal. On a terminal\n"
               "a live status line shows on standard error, unless the rows go into a pipe,\n"
               "where they may reach the same screen (--progress, --no-progress choose).\n",
    .flags = {interval, count, duration, format, output, append, above, below, progress, no_progress},
    .several_ports = true,
    .run = [](const Invocation& inv) {
        // Kept optional to tell a csv that was asked for from the default: only the former clashes
        // with --json.
        const std::optional<std::string> format_named = inv.value<std::string>(format);
        if (inv.json() && format_named == "csv")
            return fail(exit_usage, "--format: csv, but --json asks for JSON Lines: csv");
        LogOptions o;
        o.interval_s = inv.value<double>(interval).value_or(1.0);
        o.count = inv.value<long long>(count);
        o.duration_s = inv.value<double>(duration);
        o.jsonl = format_named == "jsonl" || inv.json();
        // "-" is standard output, as for plot.
        o.output = inv.value<std::string>(output).value_or("");
        // An empty name is how LogRun knows standard output. Clearing "-" here also lets the
        // --append check below refuse "--output -".
        if (o.output == "-")
            o.output.clear();
        o.append = inv.given(append);
        if (o.append && o.output.empty())
            return fail(exit_usage, "--append: no file to add to (--output FILE)");
        o.above_c = inv.value<double>(above);
        o.below_c = inv.value<double>(below);
        if (inv.given(progress) && inv.given(no_progress))
            return fail(exit_usage, "--progress and --no-progress: one or the other");
        // With neither flag o.progress stays unset, and LogRun::run decides by where the rows and
        // standard error go. Both flags together were refused above, so given(progress) alone
        // tells on from off.
        if (inv.given(progress) || inv.given(no_progress))
            o.progress = inv.given(progress);

        // Declared before the log, which is given this session's clock and so must be destroyed
        // first.
        BenchSession session;
        // The log's file is opened before the bench, so that a bad path sends
        // nothing to the part.
        LogRun log(o, session.clock());
        // The bench's own files go along so that the output path can be checked against them.
        if (Status s = log.open_output(bench_files([](const char* name) { return std::getenv(name); })); !s)
            return fail(exit_usage, s.error());
        const auto body = [&](const Output&) {
            // No value ends the command with exit_no_answer before anything is written. An empty
            // list does reach run, which writes the CSV header and then reports that there is no
            // port.
            const std::optional<std::vector<int>> ports = ports_to_read(inv.ports());
            return ports ? log.run(*ports) : exit_no_answer;
        };
        // Abandoning the output closes the file and removes it only if this run created it. No
        // port is selected up front, because the log is given its own list of ports.
        return run_on_bench(inv, session, body, {.select_port = false, .on_open_failure = [&] { log.abandon_output(); }});
    },
};

}  // namespace qv::ctl
