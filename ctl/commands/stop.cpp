/*
 * Defines the command that sends STOP, by passing run_command with op_stop to run_on_bench in a
 * session of its own.
 */
#include "ctl/session/bench_run.h"
#include "machine/bus_layout.h"

namespace qv::ctl {

extern const Command stop_command = {
    .name = "stop",
    .summary = "send STOP: end continuous conversion",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [](const Output& out) { return run_command(out, op_stop); });
    },
};

}  // namespace qv::ctl
