// qv7734ctl: the QV7734 from scripts, on the same link and bench as the
// full-screen program. No terminal of its own: results on standard output,
// one-line messages on standard error, the exit status as documented.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/bench_session.h"
#include "ctl/commands.h"
#include "ctl/exit_status.h"
#include "ctl/log_run.h"
#include "ctl/messages.h"
#include "ctl/options.h"
#include "ctl/part_access.h"
#include "ctl/plot.h"
#include "ctl/serve.h"
#include "ctl/set_values.h"
#include "link/port.h"
#include "ctl/stop_signals.h"
#include "machine/bus_layout.h"

namespace {

using namespace qv;
using namespace qv::ctl;

// What a command is asked to do, checked before anything reaches the part.
struct Checked {
    std::vector<int> regs;
    int set_reg = -1;
    int set_byte = 0;
    ConfigChange change;
};

Result<Checked> check_arguments(const Options& o)
{
    Checked c;
    if (o.command == "get") {
        for (const std::string& name : o.args)
            for (int reg : {reg_temp, reg_th, reg_tl, reg_config})
                if (name == register_names[reg])
                    c.regs.push_back(reg);
        if (c.regs.empty())
            c.regs = {reg_temp, reg_th, reg_tl, reg_config};
    } else if (o.command == "set") {
        if (o.args.empty())
            return Error{"set takes th VALUE, tl VALUE or config FLAG=0|1..."};
        const std::string& what = o.args.front();
        const std::vector<std::string> values(o.args.begin() + 1, o.args.end());
        if (what == "th" || what == "tl") {
            if (values.size() != 1)
                return Error{"set " + what + " takes one VALUE"};
            Result<int> byte = parse_set_point(values.front());
            if (!byte)
                return Error{byte.error()};
            c.set_reg = what == "th" ? reg_th : reg_tl;
            c.set_byte = *byte;
        } else if (what == "config") {
            Result<ConfigChange> change = parse_config_flags(values);
            if (!change)
                return Error{change.error()};
            c.change = *change;
        } else {
            return Error{"set what: " + what + " (th, tl or config)"};
        }
    }
    return c;
}

// A command that reads one port, run on each of `ports`: its lines each
// start with the port, its JSON objects are members of one; a port that
// fails says so and the others still run. The first failure's status.
int on_each_port(const Options& o, const std::vector<int>& ports, const std::function<int(const Output&)>& command)
{
    if (ports.size() == 1 && !o.ports.all) {
        const Output out{stdout, o.json, ports.front(), "", nullptr};
        if (!select_port(out.port))
            return fail(exit_no_answer, "no such port: LPT" + std::to_string(out.port));
        return command(out);
    }
    if (ports.empty())
        return fail(exit_no_answer, "no port: LPT1, LPT2 and LPT3 are all missing");
    int status = exit_done;
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (int port : ports) {
        nlohmann::ordered_json object;
        Output out{stdout, o.json, port, "LPT" + std::to_string(port) + " ", o.json ? &object : nullptr};
        const int s = select_port(port) ? command(out) : fail(exit_no_answer, "no such port: LPT" + std::to_string(port));
        if (status == exit_done)
            status = s;
        all["lpt" + std::to_string(port)] = object;
        if (stop_signal() != 0)
            break;
    }
    if (o.json && !put_line(stdout, all.dump()))
        return fail(exit_usage, "cannot write the output: standard output");
    return status;
}

int run(const Options& o, const Checked& c, LogRun* log, CtlClock& clock)
{
    const Output out{stdout, o.json, o.port, "", nullptr};
    if (o.command == "detect")
        return run_detect(out);
    const std::vector<int> ports = ports_of(o.ports);
    if (o.command == "get")
        return on_each_port(o, ports, [&](const Output& each) { return run_get(each, c.regs); });
    if (o.command == "dump")
        return on_each_port(o, ports, run_dump);
    // One port named alone has nothing to read when it is missing; in a
    // list it gives lost rows and the others go on.
    if (ports.size() == 1 && !o.ports.all && lpt_base(ports.front()) == 0)
        return fail(exit_no_answer, "no such port: LPT" + std::to_string(ports.front()));
    if (o.command == "serve") {
        if (ports.empty())
            return fail(exit_no_answer, "no port: LPT1, LPT2 and LPT3 are all missing");
        return run_serve(o.serve, ports, clock);
    }
    if (o.command == "log")
        return log->run(ports);
    if (!select_port(o.port))
        return fail(exit_no_answer, "no such port: LPT" + std::to_string(o.port));
    if (o.command == "set")
        return c.set_reg >= 0 ? run_set_point(out, c.set_reg, c.set_byte) : run_set_config(out, c.change);
    if (o.command == "start")
        return run_command(out, op_start);
    if (o.command == "stop")
        return run_command(out, op_stop);
    if (o.command == "convert")
        return run_convert(out);
    if (o.command == "thermostat")
        return run_thermostat(out);
    if (o.command == "comm")
        return run_comm(out);
    return fail(exit_usage, "no such command: " + o.command);
}

}  // namespace

int main(int argc, char** argv)
{
    ParsedOptions parsed = parse_options(argc, argv);
    if (parsed.exit_now)
        return *parsed.exit_now;
    const Options& o = parsed.options;

    if (o.command == "plot")
        return run_plot(o.plot_input, o.plot_output);

    Result<Checked> checked = check_arguments(o);
    if (!checked)
        return fail(exit_usage, checked.error());

    BenchSession session;
    // The log's file is opened before the bench, so that a bad path sends
    // nothing to the part.
    std::optional<LogRun> log;
    if (o.command == "log") {
        log.emplace(o.log, session.clock());
        if (Status s = log->open_output(); !s)
            return fail(exit_usage, s.error());
    }

    install_stop_signals();
    if (Status s = session.open([](const char* name) { return std::getenv(name); }); !s) {
        if (log)
            log->abandon_output();
        return fail(exit_usage, s.error());
    }

    int status = run(o, *checked, log ? &*log : nullptr, session.clock());
    // A stop ends a log in the normal way; serve ends by the signal, once the
    // bench is given back; any other command finishes its transaction first
    // and then says it was interrupted.
    if (o.command == "serve" && stop_signal() != 0) {
        if (Status s = session.close(); !s)
            message(s.error());
        end_by_signal(stop_signal());
    }
    if (!log && stop_signal() != 0 && status == exit_done)
        status = 128 + stop_signal();

    if (Status s = session.close(); !s) {
        message(s.error());
        if (status == exit_done)
            status = exit_usage;
    }
    return status;
}
