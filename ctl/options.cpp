#include "ctl/options.h"

#include <CLI/CLI.hpp>

#include "ctl/exit_status.h"
#include "ctl/messages.h"
#include "machine/version.h"

namespace qv::ctl {
namespace {

constexpr const char* footer =
    "Exit status:\n"
    "  0  done\n"
    "  1  a log limit (--above, --below) was reached\n"
    "  2  usage, configuration or value error (nothing was sent to the part)\n"
    "  3  the part did not answer (no port, nothing on it, or the part in thermostat mode)\n"
    "  4  a read-back differs from what was written\n"
    "\n"
    "Environment, as for qv7734: QV7734_PORTS, QV7734_SIM, QV7734_SIM_CONTROL, QV7734_TRACE\n"
    "(see qv7734ctl(1)).";

// CLI11's messages, in the companion's one-line form.
int parse_error(const CLI::App& app, const CLI::ParseError& e)
{
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        app.exit(e);   // --help and --version print and succeed
        return exit_done;
    }
    return fail(exit_usage, std::string(e.what()) + " (see qv7734ctl --help)");
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv)
{
    ParsedOptions parsed;
    Options& o = parsed.options;

    CLI::App app{"Read, program and log a QV7734 digital thermostat from scripts.", program_name};
    app.set_version_flag("--version", std::string(program_name) + " " + QV7734_VERSION);
    app.footer(footer);
    app.require_subcommand(1);
    app.fallthrough();   // --port and --json after the command too
    app.add_option("--port", o.port, "LPT port 1..3 (default 1)")->check(CLI::Range(1, 3));
    app.add_flag("--json", o.json, "every report as one JSON object on one line (log: JSON Lines)");

    app.add_subcommand("detect", "look at LPT1..LPT3 for a part, writing no register");
    auto* get = app.add_subcommand("get", "read registers: temp, th, tl, config (all four when none is named)");
    get->add_option("register", o.args, "temp, th, tl or config")->check(CLI::IsMember({"temp", "th", "tl", "config"}));
    auto* set = app.add_subcommand("set", "set th VALUE, set tl VALUE, or set config FLAG=0|1...");
    set->add_option("what", o.args,
                    "th or tl and a VALUE (30, -5, 30C, -0.5C, 86F, 0x1E, 1Eh, 00011110b);\n"
                    "or config and FLAG=0|1 items (trb, pol, oneshot; thf=0, tlf=0 clear a latched flag)")
        ->required();
    app.add_subcommand("start", "send START: begin conversions");
    app.add_subcommand("stop", "send STOP: end continuous conversion");
    app.add_subcommand("convert", "START, wait for DONE (at most 1.5 s), read the temperature");
    app.add_subcommand("thermostat", "switch the part into its stand-alone thermostat mode");
    app.add_subcommand("comm", "switch the part back into communication mode and check it answers");

    auto* log = app.add_subcommand("log", "read temp, TH, TL and config at a steady interval until stopped");
    LogOptions& l = o.log;
    std::string format = "csv";
    log->add_option("--interval", l.interval_s, "seconds between rows, at least 0.1 (default 1)")
        ->check(CLI::Range(0.1, 1e9));
    log->add_option("--count", l.count, "stop after N rows")->check(CLI::PositiveNumber);
    log->add_option("--duration", l.duration_s, "stop after the rows due within S seconds")->check(CLI::PositiveNumber);
    log->add_option("--format", format, "csv (default) or jsonl")->check(CLI::IsMember({"csv", "jsonl"}));
    log->add_option("--output", l.output, "write the rows to FILE instead of standard output");
    log->add_option("--above", l.above_c, "end with status 1 at the first temperature at or above C");
    log->add_option("--below", l.below_c, "end with status 1 at the first temperature at or below C");

    auto* plot = app.add_subcommand("plot", "draw a CSV log as an SVG line chart");
    plot->add_option("log", o.plot_input, "a CSV log written by qv7734ctl log")->required();
    plot->add_option("-o,--output", o.plot_output, "the SVG file to write")->required();

    // Every argument of a command is a word or a number, so "--" has no
    // work to do; the parser would hand what follows it to no command.
    std::vector<std::string> words;
    for (int i = argc - 1; i >= 1; --i)
        if (std::string_view(argv[i]) != "--")
            words.emplace_back(argv[i]);
    try {
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        parsed.exit_now = parse_error(app, e);
        return parsed;
    }
    for (const CLI::App* sub : app.get_subcommands())
        o.command = sub->get_name();
    l.jsonl = format == "jsonl" || o.json;
    return parsed;
}

}  // namespace qv::ctl
