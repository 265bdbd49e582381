#include "ctl/session/bench_run.h"

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/crash_signals.h"
#include "link/port.h"

namespace qv::ctl {

int run_on_bench(const Invocation& inv, BenchSession& session, const std::function<int(const Output&)>& body,
                 const BenchRun& how)
{
    install_stop_signals();
    install_crash_handlers();
    if (Status s = session.open([](const char* name) { return std::getenv(name); }); !s) {
        if (how.on_open_failure)
            how.on_open_failure();
        return fail(exit_usage, s.error());
    }
    const Output out{stdout, inv.json, inv.port, "", nullptr};
    int status = exit_no_answer;
    if (how.select_port && !select_port(inv.port))
        message("no such port: LPT" + std::to_string(inv.port));
    else
        status = body(out);
    if (Status s = session.close(); !s) {
        message(s.error());
        if (status == exit_done)
            status = exit_usage;
    }
    // A command that was asked to stop finished its transaction (a log its
    // row, written out); it now ends by the signal, so that a shell's loop
    // stops and a service manager sees why.
    if (stop_signal() != 0)
        end_by_signal(stop_signal());
    return status;
}

int on_each_port(const Invocation& inv, const std::function<int(const Output&)>& command)
{
    const std::vector<int> ports = ports_of(inv.ports);
    if (ports.size() == 1 && !inv.ports.all) {
        const Output out{stdout, inv.json, ports.front(), "", nullptr};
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
        Output out{stdout, inv.json, port, "LPT" + std::to_string(port) + " ", inv.json ? &object : nullptr};
        const int s = select_port(port) ? command(out) : fail(exit_no_answer, "no such port: LPT" + std::to_string(port));
        if (status == exit_done)
            status = s;
        all["lpt" + std::to_string(port)] = object;
        if (stop_signal() != 0)
            break;
    }
    if (inv.json && !put_line(stdout, all.dump()))
        return fail(exit_usage, "cannot write the output: standard output");
    return status;
}

std::vector<int> ports_of(const PortList& list)
{
    if (!list.all)
        return list.ports;
    std::vector<int> ports;
    for (int lpt = 1; lpt <= 3; ++lpt)
        if (lpt_base(lpt) != 0)
            ports.push_back(lpt);
    return ports;
}


}  // namespace qv::ctl
