#include "ctl/bench_run.h"

#include <cstdlib>
#include <string>

#include "ctl/exit_status.h"
#include "ctl/messages.h"
#include "ctl/stop_signals.h"
#include "link/port.h"

namespace qv::ctl {

int run_on_bench(const Invocation& inv, BenchSession& session, const std::function<int(const Output&)>& body,
                 const BenchRun& how)
{
    install_stop_signals();
    if (Status s = session.open([](const char* name) { return std::getenv(name); }); !s) {
        if (how.on_open_failure)
            how.on_open_failure();
        return fail(exit_usage, s.error());
    }
    const Output out{stdout, inv.json, inv.port};
    int status = exit_no_answer;
    if (how.select_port && !select_port(inv.port))
        message("no such port: LPT" + std::to_string(inv.port));
    else
        status = body(out);
    // A stop ends a log in the normal way; any other command finishes its
    // transaction first and then says it was interrupted.
    if (inv.command->name != "log" && stop_signal() != 0 && status == exit_done)
        status = 128 + stop_signal();

    if (Status s = session.close(); !s) {
        message(s.error());
        if (status == exit_done)
            status = exit_usage;
    }
    return status;
}

}  // namespace qv::ctl
