#include "ctl/session/bench_run.h"

namespace qv::ctl {

extern const Command dump_command = {
    .name = "dump",
    .summary = "read the four registers once each and print the raw bytes by opcode",
    .details = "Temperature, configuration, TH and TL, each read until two reads agree:\n"
               "    AA 19  AC C2  A1 1E  A2 14\n"
               "--json: {\"port\":1,\"registers\":[{\"opcode\":170,\"value\":25},...]}\n",
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [&](const Output&) { return on_each_port(inv, run_dump); }, {.select_port = false});
    },
};

}  // namespace qv::ctl
