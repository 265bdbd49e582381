/*
 * Describes the probe command and runs it: the seconds from the flag go to run_probe, called with
 * the Output that run_on_bench supplies, and the resulting status goes back to the caller.
 */
#include "ctl/base/flag_values.h"
#include "ctl/probe/probe.h"
#include "ctl/session/bench_run.h"

namespace qv::ctl {
namespace {

constexpr Flag seconds_flag = {"--seconds", "", "S", "how long to probe (default 2)", seconds_above_zero};

}  // namespace

// A const at namespace scope is private to its file by default; extern lets other files name this
// one.
extern const Command probe_command = {
    .name = "probe",
    .summary = "time the adapter on the port: access cost, handshakes, misses, verdict; writes no register",
    .details = "Performs register reads and closing resets for S seconds and reports what one\n"
               "port access costs, how long the adapter takes to answer a strobe and holds its\n"
               "handshake (min/median/max by slot kind), the handshakes that came and went\n"
               "between two looks, the deadlines renewed, the reset verdicts, and one line\n"
               "saying whether the program can follow this adapter on this port.\n"
               "Status 0 when it can, 3 otherwise.\n",
    .flags = {seconds_flag},
    .run = [](const Invocation& inv) {
        // The 2.0 must agree with the default told in the flag's help.
        const double seconds = inv.value<double>(seconds_flag).value_or(2.0);
        BenchSession session;
        return run_on_bench(inv, session, [&](const Output& o) { return run_probe(o, seconds); });
    },
};

}  // namespace qv::ctl
