#include "ctl/session/bench_run.h"

namespace qv::ctl {

extern const Command detect_command = {
    .name = "detect",
    .summary = "look at LPT1..LPT3 for a part, writing no register",
    .details = "One line a port: LPT1 0x378 part, LPT2 0x278 no-answer, LPT3 - no-port.\n"
               "Status 0 when a part answers on any port, 3 otherwise.\n",
    // It looks at every port whatever --port says, so a list is no mistake.
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_detect, {.select_port = false});
    },
};

}  // namespace qv::ctl
