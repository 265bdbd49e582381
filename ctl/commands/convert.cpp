/*
 * Defines convert, which starts a conversion, waits for its end and prints the temperature, asking
 * whether the part answers both before and after.
 */
#include <optional>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

int run_convert(const Output& o)
{
    if (!part_answers())
        return no_answer(o);
    switch (start_and_wait(read_config)) {
    case Conversion::done: break;
    // A stop is not a failure here: run_on_bench turns exit_done into 128 plus the signal, 130 for
    // SIGINT.
    case Conversion::stopped: return exit_done;
    case Conversion::timed_out: return failed(o, exit_no_answer, "no conversion done within 1.5 s: " + port_name(o.port));
    }
    const std::optional<int> temp = read_agreed(reg_temp);
    // Asked again after the reading, so that a value is not printed when the part no longer
    // answers.
    if (!temp || !part_answers())
        return no_answer(o);
    return printed(o, {{reg_temp, *temp}});
}

}  // namespace

extern const Command convert_command = {
    .name = "convert",
    .summary = "START, wait for DONE (at most 1.5 s), read the temperature",
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_convert);
    },
};

}  // namespace qv::ctl
