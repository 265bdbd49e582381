// qv7734ctl: the QV7734 from scripts, on the same link and bench as the
// full-screen program. No terminal of its own: results on standard output,
// one-line messages on standard error, the exit status as documented.

#include <cstdlib>
#include <string>
#include <vector>

#include "ctl/bench_session.h"
#include "ctl/commands.h"
#include "ctl/exit_status.h"
#include "ctl/log_run.h"
#include "ctl/messages.h"
#include "ctl/options.h"
#include "ctl/part_access.h"
#include "ctl/plot.h"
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

int run(const Options& o, const Checked& c, LogRun* log)
{
    const Output out{stdout, o.json, o.port};
    if (o.command == "detect")
        return run_detect(out);
    if (!select_port(o.port))
        return fail(exit_no_answer, "no such port: LPT" + std::to_string(o.port));
    if (o.command == "get")
        return run_get(out, c.regs);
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
    return log->run();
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
        log.emplace(o.log, o.port, session.clock());
        if (Status s = log->open_output(); !s)
            return fail(exit_usage, s.error());
    }

    install_stop_signals();
    if (Status s = session.open([](const char* name) { return std::getenv(name); }); !s) {
        if (log)
            log->abandon_output();
        return fail(exit_usage, s.error());
    }

    int status = run(o, *checked, log ? &*log : nullptr);
    // A stop ends a log in the normal way; any other command finishes its
    // transaction first and then says it was interrupted.
    if (!log && stop_signal() != 0 && status == exit_done)
        status = 128 + stop_signal();

    if (Status s = session.close(); !s) {
        message(s.error());
        if (status == exit_done)
            status = exit_usage;
    }
    return status;
}
