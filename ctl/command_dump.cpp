/*
 * Defines dump, which opens one bench and runs run_dump through on_each_port. With select_port
 * off, run_on_bench selects no port before that.
 */
#include "ctl/bench_run.h"

namespace qv::ctl {

extern const Command dump_command = {
    .name = "dump",
    .summary = "read the four registers once each and print the raw bytes by opcode",
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [&](const Output&) { return on_each_port(inv, run_dump); }, {.select_port = false});
    },
};

}  // namespace qv::ctl
