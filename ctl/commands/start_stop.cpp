/*
 * Sends START or STOP to the part and reports that it was sent. Both commands run the same
 * run_command and differ only in the opcode they give it. The part must answer before the opcode
 * goes out, but nothing is read back afterwards, so the result tells of the sending and not of its
 * effect.
 */
#include <nlohmann/json.hpp>

#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

int run_command(const Output& o, int opcode)
{
    if (!part_answers())
        return no_answer(o);
    send_command(opcode);
    // Any opcode other than op_start is reported as "stop", so a third one would need a name of
    // its own here.
    return done_object(o, {{"port", o.port}, {"command", opcode == op_start ? "start" : "stop"}});
}

}  // namespace

extern const Command start_command = {
    .name = "start",
    .summary = "send START: begin conversions",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [](const Output& out) { return run_command(out, op_start); },
                            {.results_once_stored = true});
    },
};

extern const Command stop_command = {
    .name = "stop",
    .summary = "send STOP: end continuous conversion",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, [](const Output& out) { return run_command(out, op_stop); },
                            {.results_once_stored = true});
    },
};

}  // namespace qv::ctl
