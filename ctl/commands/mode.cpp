#include "ctl/session/bench_run.h"

namespace qv::ctl {

extern const Command thermostat_command = {
    .name = "thermostat",
    .summary = "switch the part into its stand-alone thermostat mode",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_thermostat);
    },
};

}  // namespace qv::ctl
