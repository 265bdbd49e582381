/*
 * Turns the command line into a ParsedOptions, with CLI11 doing the syntax, the help text and the
 * value checks. Most options write straight into the result while parsing; the log format and the
 * port list are held as text and settled afterwards, when the command is known too. Help, version
 * and errors have already been printed on return, and exit_now then holds the exit status, so a
 * caller looks at it before using the options.
 */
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
    "Environment, as for qv7734: QV7734_PORTS, QV7734_SIM, QV7734_SIM_STATE,\n"
    "QV7734_SIM_CONTROL, QV7734_TRACE (see qv7734ctl(1)).";

// CLI11's messages, in the companion's one-line form.
int parse_error(const CLI::App& app, const CLI::ParseError& e)
{
    // CLI11 reports --help and --version by exception as well, with a success code, so they have
    // to be told apart from real errors here.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        app.exit(e);   // --help and --version print and succeed
        return exit_done;
    }
    return fail(exit_usage, std::string(e.what()) + " (see qv7734ctl --help)");
}

// A number from `least` up to a billion, or `said` and the text.
CLI::Validator number_check(double least, std::string said)
{
    // A CLI11 validator accepts by returning an empty string and refuses by returning the message.
    // Both values are captured by copy because the validator is used after this function has
    // returned. With least 0.1, the text 0.05 gives "not a number of seconds of at least 0.1:
    // 0.05"; a NaN fails the comparisons and is refused too.
    return CLI::Validator(
        [least, said](std::string& text) {
            double v = 0;
            return CLI::detail::lexical_cast(text, v) && v >= least && v <= 1e9 ? std::string() : said + ": " + text;
        },
        "");
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv)
{
    ParsedOptions parsed;
    Options& o = parsed.options;

    CLI::App app{"Read, program and log a QV7734 digital thermostat from scripts.", program_name};
    app.set_version_flag("--version", std::string(program_name) + " " + QV7734_VERSION);
    app.footer(footer);
    // Exactly one command: none, or a second one, is a usage error.
    app.require_subcommand(1);
    app.fallthrough();   // --port and --json after the command too
    // Kept as text so that the error about several ports can quote what was typed; it is parsed
    // into o.ports after the parse.
    std::string port_text = "1";
    app.add_option("--port", port_text, "LPT port 1..3 (default 1); get, log, serve and dump also take a list (1,2) or all")
        ->type_name("N|N,N|all")
        ->check(CLI::Validator(
            [](std::string& text) { return parse_port_list(text) ? std::string() : parse_port_list(text).error(); }, ""));
    app.add_flag("--json", o.json, "every report as one JSON object on one line (log: JSON Lines)");

    app.add_subcommand("detect", "look at LPT1..LPT3 for a part, writing no register");
    auto* get = app.add_subcommand("get", "read registers: temp, th, tl, config (all four when none is named)");
    get->add_option("register", o.args, "temp, th, tl or config")
        ->type_name("REGISTER")
        ->check(CLI::Validator(CLI::IsMember({"temp", "th", "tl", "config"})).description(""));
    auto* set = app.add_subcommand("set", "set th VALUE, set tl VALUE, or set config FLAG=0|1...");
    // Shares o.args with get, which does no harm as only one command can run. Unlike get's
    // register names, these words are not checked here.
    set->add_option("what", o.args,
                    "th or tl and a VALUE (30, -5, 30C, -0.5C, 86F, 0x1E, 1Eh, 00011110b);\n"
                    "or config and FLAG=0|1 items (trb, pol, oneshot; thf=0, tlf=0 clear a latched flag)")
        ->type_name("ARGS");
    app.add_subcommand("start", "send START: begin conversions");
    app.add_subcommand("stop", "send STOP: end continuous conversion");
    app.add_subcommand("convert", "START, wait for DONE (at most 1.5 s), read the temperature");
    app.add_subcommand("thermostat", "switch the part into its stand-alone thermostat mode");
    app.add_subcommand("comm", "switch the part back into communication mode and check it answers");

    auto* log = app.add_subcommand("log", "read temp, TH, TL and config at a steady interval until stopped");
    // A reference into the result, so the options below fill parsed.options.log directly. A count
    // or duration that is not given stays unset, which the log takes as no such end.
    LogOptions& l = o.log;
    std::string format = "csv";
    const CLI::Validator at_least_a_tenth = number_check(0.1, "not a number of seconds of at least 0.1");
    const CLI::Validator above_zero = number_check(1e-9, "not a number above 0");
    log->add_option("--interval", l.interval_s, "seconds between rows, at least 0.1 (default 1)")
        ->type_name("S")
        ->check(at_least_a_tenth);
    log->add_option("--count", l.count, "stop after N rows")->type_name("N")->check(above_zero);
    log->add_option("--duration", l.duration_s, "stop after the rows due within S seconds")
        ->type_name("S")
        ->check(above_zero);
    log->add_option("--format", format, "csv (default) or jsonl")
        ->type_name("csv|jsonl")
        ->check(CLI::Validator(CLI::IsMember({"csv", "jsonl"})).description(""));
    log->add_option("--output", l.output, "write the rows to FILE instead of standard output")->type_name("FILE");
    log->add_option("--above", l.above_c, "end with status 1 at the first temperature at or above C")->type_name("C");
    log->add_option("--below", l.below_c, "end with status 1 at the first temperature at or below C")->type_name("C");

    auto* serve = app.add_subcommand("serve", "read the part(s) every S seconds and answer GET /metrics for Prometheus");
    serve->add_option("--listen", o.serve.listen, "the IPv4 address and port to listen on (default 127.0.0.1:9734)")
        ->type_name("ADDR:PORT")
        ->check(CLI::Validator([](std::string& text) { return check_listen(text) ? std::string() : check_listen(text).error(); }, ""));
    serve->add_option("--interval", o.serve.interval_s, "seconds between readings, at least 0.1 (default 5)")
        ->type_name("S")
        ->check(at_least_a_tenth);

    app.add_subcommand("dump", "read the four registers once each and print the raw bytes by opcode");

    auto* plot = app.add_subcommand("plot", "draw a CSV log as an SVG line chart");
    plot->add_option("log", o.plot_input, "a CSV log written by qv7734ctl log")->type_name("LOG.csv")->required();
    plot->add_option("-o,--output", o.plot_output, "the SVG file to write")->type_name("FILE.svg")->required();

    // Every argument of a command is a word or a number, so "--" has no
    // work to do; the parser would hand what follows it to no command.
    std::vector<std::string> words;
    // CLI11's parse of a vector takes the words in reverse order, last one first, so the loop runs
    // backwards. It stops at 1 to leave out the program name.
    for (int i = argc - 1; i >= 1; --i)
        if (std::string_view(argv[i]) != "--")
            words.emplace_back(argv[i]);
    try {
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        parsed.exit_now = parse_error(app, e);
        return parsed;
    }
    // After a successful parse there is exactly one subcommand, so the loop runs once.
    for (const CLI::App* sub : app.get_subcommands())
        o.command = sub->get_name();
    // --json wins over --format: with --json --format csv the log is still JSON Lines.
    l.jsonl = format == "jsonl" || o.json;
    // Dereferenced without a test because the check on --port has already refused any text that
    // does not parse.
    o.ports = *parse_port_list(port_text);
    // Commands that work on a single port use this one; "all" stands for port 1 here.
    o.port = o.ports.all ? 1 : o.ports.ports.front();
    const bool takes_several = o.command == "detect" || o.command == "get" || o.command == "log" || o.command == "serve" || o.command == "dump";
    // The several-port form is refused only now, since --port may come before the command. For
    // example, start with --port 1,2 says "start takes one port: --port 1,2" and exits with
    // exit_usage.
    if (!takes_several && (o.ports.all || o.ports.ports.size() > 1))
        parsed.exit_now = fail(exit_usage, o.command + " takes one port: --port " + port_text + " (see qv7734ctl --help)");
    return parsed;
}

}  // namespace qv::ctl
