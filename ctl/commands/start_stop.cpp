#include "ctl/session/bench_run.h"
#include "machine/bus_layout.h"

namespace qv::ctl {

extern const Command start_command = {
    .name = "start",
    .summary = "send START: begin conversions",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [](const Output& out) { return run_command(out, op_start); });
    },
};

}  // namespace qv::ctl
