#include "ctl/session/bench_run.h"

namespace qv::ctl {

extern const Command convert_command = {
    .name = "convert",
    .summary = "START, wait for DONE (at most 1.5 s), read the temperature",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_convert);
    },
};

}  // namespace qv::ctl
