#include "ctl/session/bench_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/crash_signals.h"
#include "link/port.h"

namespace qv::ctl {
namespace {

// The ports `list` names on the bench now open: for all, those the BIOS
// table has (none when it has none).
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

}  // namespace

int run_on_bench(const Invocation& inv, BenchSession& session, const std::function<int(const Output&)>& body,
                 const BenchRun& how)
{
    install_stop_signals();
    install_crash_handlers();
    if (Status s = session.open([](const char* name) { return std::getenv(name); }); !s) {
        if (how.on_open_failure)
            how.on_open_failure();
        message(s.error());
        // Nothing reached a port: the object names none.
        if (inv.json())
            put_line(stdout, nlohmann::ordered_json{{"error", in_locale(s.error())}, {"status", exit_usage}}.dump());
        return exit_usage;
    }
    char* held = nullptr;
    size_t held_size = 0;
    std::FILE* results = how.results_once_stored ? open_memstream(&held, &held_size) : nullptr;
    const Output out{results ? results : stdout, inv.json(), inv.port(), "", nullptr};
    int status = exit_no_answer;
    if (how.select_port && !select_port(inv.port()))
        no_such_port(out);
    else
        status = body(out);
    if (results)
        std::fclose(results);
    if (Status s = session.close(); !s) {
        message(s.error());
        if (status == exit_done)
            status = exit_usage;
    } else if (held_size > 0 && (std::fwrite(held, 1, held_size, stdout) != held_size || std::fflush(stdout) != 0)) {
        status = write_failed();
    }
    std::free(held);
    // A command that was asked to stop finished its transaction (a log its
    // row, written out); it now ends by the signal, so that a shell's loop
    // stops and a service manager sees why.
    if (stop_signal() != 0)
        end_by_signal(stop_signal());
    return status;
}

int on_each_port(const Invocation& inv, const std::function<int(const Output&)>& command)
{
    // One port named alone that is missing: said, and under --json as its object.
    const PortList named = inv.ports();
    if (named.ports.size() == 1 && !named.all && lpt_base(named.ports.front()) == 0)
        return no_such_port(Output{stdout, inv.json(), named.ports.front(), "", nullptr});
    const std::optional<std::vector<int>> ports = ports_to_read(named);
    if (!ports)
        return exit_no_answer;
    if (ports->size() == 1 && !inv.ports().all) {
        const Output out{stdout, inv.json(), ports->front(), "", nullptr};
        select_port(out.port);
        return command(out);
    }
    int status = exit_done;
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (int port : *ports) {
        nlohmann::ordered_json object;
        Output out{stdout, inv.json(), port, "LPT" + std::to_string(port) + " ", inv.json() ? &object : nullptr};
        const int s = select_port(port) ? command(out) : no_such_port(out);
        if (status == exit_done)
            status = s;
        all["lpt" + std::to_string(port)] = object;
        if (stop_signal() != 0)
            break;
    }
    if (inv.json() && !put_line(stdout, all.dump()))
        return write_failed();
    return status;
}

std::optional<std::vector<int>> ports_to_read(const PortList& list)
{
    const std::vector<int> ports = ports_of(list);
    // One port named alone has nothing to read when it is missing; in a
    // list it gives lost rows, or its line, and the others go on.
    if (ports.size() == 1 && !list.all && lpt_base(ports.front()) == 0) {
        no_such_port(ports.front());
        return std::nullopt;
    }
    if (ports.empty()) {
        no_port_at_all();
        return std::nullopt;
    }
    return ports;
}

}  // namespace qv::ctl
