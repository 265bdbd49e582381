/*
 * Defines the serve command: its flags, its help text and what runs when it is called. The run
 * function turns the flags into ServeOptions, has prepare_serve check them and bind the socket,
 * and only then opens the bench through run_on_bench. The body given to run_on_bench finds the
 * ports and hands over to run_serve until a stop.
 */
#include <string>
#include <vector>

#include "ctl/base/exit_status.h"
#include "ctl/base/flag_values.h"
#include "ctl/base/messages.h"
#include "ctl/serve/serve.h"
#include "ctl/session/bench_run.h"

namespace qv::ctl {
namespace {

// Checks the text with the parser but keeps the text itself, which prepare_serve parses again. For
// the value foo, an error ending in ": foo" loses those five characters; any other error is passed
// on whole.
Result<FlagValue> listen_address(std::string_view text)
{
    const Result<ListenAddress> checked = parse_listen(std::string(text));
    if (checked)
        return FlagValue{std::string(text)};
    // The parser names the value after the complaint.
    std::string said = checked.error();
    const std::string value = ": " + std::string(text);
    if (said.ends_with(value))
        said.resize(said.size() - value.size());
    return Error{said};
}

// The defaults named in this help text and the next are written out by hand: they must agree with
// those in ServeOptions.
constexpr Flag listen_flag = {"--listen", "", "ADDR:PORT",
                              "where to listen: 127.0.0.1:9734 (the default), localhost:PORT, [::1]:PORT, :PORT for "
                              "every interface",
                              listen_address};
constexpr Flag interval = {"--interval", "", "S", "seconds between readings, at least 0.1 (default 5)", seconds_from_a_tenth};
// Takes no value: the command only asks whether it was given.
constexpr Flag no_start = {"--no-start", "", "", "send no START: only read, the temperature being the part's last conversion"};
constexpr Flag web_config = {"--web.config.file", "", "FILE",
                             "TLS and passwords, in the web configuration file of Prometheus exporters", file_name,
                             "@files"};

}  // namespace

// A const at namespace scope is local to its file unless declared extern, which lets other files
// name this one.
extern const Command serve_command = {
    .name = "serve",
    .summary = "read the part(s) every S seconds and answer GET /metrics for Prometheus",
    .details = "Reads the part(s), taking a value once its reads leave no doubt, and answers\n"
               "GET /metrics from the latest readings, never waiting on the part: qv7734_up,\n"
               "qv7734_temperature_celsius, qv7734_th_celsius, qv7734_tl_celsius (absent while\n"
               "the part is away), qv7734_config_flag{flag}, the reading counts and times, each\n"
               "with its port label, and the process_* metrics; also / (a page naming it),\n"
               "/-/healthy and /-/ready. Writes no register; sends START to keep the part\n"
               "converting (with ONESHOT set, before every reading), unless --no-start, when\n"
               "the temperature is the part's last conversion.\n"
               "Ctrl-C or SIGTERM ends it after the reading under way, by that signal.\n",
    .flags = {listen_flag, interval, no_start, web_config},
    .several_ports = true,
    .run = [](const Invocation& inv) {
        // Starts from the defaults of ServeOptions; a flag not given falls back to the value
        // already there.
        ServeOptions o;
        o.listen = inv.value<std::string>(listen_flag).value_or(o.listen);
        o.interval_s = inv.value<double>(interval).value_or(o.interval_s);
        o.start = !inv.given(no_start);
        o.web_config = inv.value<std::string>(web_config).value_or("");
        // A port already taken or a bad web configuration is found before
        // the bench is opened, so the refusal leaves nothing behind (no
        // trace, no control pipe).
        Result<ServeSetup> setup = prepare_serve(o);
        if (!setup)
            return fail(exit_usage, setup.error());
        BenchSession session;
        // Runs with the bench open, which ports_to_read needs to tell which ports exist; when it
        // gives none, it has already said why. The setup is moved out, so this body can run only
        // once.
        const auto body = [&](const Output&) {
            const std::optional<std::vector<int>> ports = ports_to_read(inv.ports());
            return ports ? run_serve(o, std::move(*setup), *ports, session.clock()) : exit_no_answer;
        };
        // No port is selected beforehand, as each feed selects its own when it reads. Otherwise a
        // missing inv.port() would end the command before the body ran, even with other ports to
        // read.
        return run_on_bench(inv, session, body, {.select_port = false});
    },
};

}  // namespace qv::ctl
