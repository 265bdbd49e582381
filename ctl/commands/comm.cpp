/*
 * Defines comm, which gives run_comm to run_on_bench as the work to do on the opened bench.
 */
#include "ctl/session/bench_run.h"

namespace qv::ctl {

extern const Command comm_command = {
    .name = "comm",
    .summary = "switch the part back into communication mode and check it answers",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_comm);
    },
};

}  // namespace qv::ctl
