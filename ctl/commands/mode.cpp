/*
 * Switches the part between its two modes with one and the same call, mode(). As the train works
 * in both directions, each command first asks part_answers() which mode the part is in, and asks
 * again afterwards to see whether the switch took. Silence is then success for thermostat, and an
 * answer is success for comm.
 */
#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "link/slots.h"

namespace qv::ctl {
namespace {

int run_thermostat(const Output& o)
{
    // Nothing is sent to a silent part: if it is already in thermostat mode, the train would bring
    // it back out. After a stop signal the status is returned without the message.
    if (!part_answers())
        return stop_signal() != 0 ? exit_no_answer
                                  : failed(o, exit_no_answer, "no answer from the part (none there, or already in thermostat mode): " +
                                                             port_name(o.port));
    mode();
    if (part_answers())
        return failed(o, exit_read_back, "the part still answers after the mode pulse train: " + port_name(o.port));
    return done_object(o, {{"port", o.port}, {"command", "thermostat"}, {"mode", "thermostat"}, {"train_sent", true}});
}

int run_comm(const Output& o)
{
    // A train sent to a part that answers would switch it into thermostat mode.
    if (part_answers())
        return done_object(o, {{"port", o.port}, {"command", "comm"}, {"mode", "comm"}, {"train_sent", false}});
    // The part was silent, so it is either in thermostat mode, which the train ends, or not there,
    // which the next check reports.
    mode();
    if (!part_answers())
        return no_answer(o);
    return done_object(o, {{"port", o.port}, {"command", "comm"}, {"mode", "comm"}, {"train_sent", true}});
}

}  // namespace

extern const Command thermostat_command = {
    .name = "thermostat",
    .summary = "switch the part into its stand-alone thermostat mode",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_thermostat, {.results_once_stored = true});
    },
};

extern const Command comm_command = {
    .name = "comm",
    .summary = "switch the part back into communication mode and check it answers",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_comm, {.results_once_stored = true});
    },
};

}  // namespace qv::ctl
