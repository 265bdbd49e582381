#include <cstdint>
#include <optional>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace qv::ctl {
namespace {

constexpr uint64_t conversion_wait_us = 1'500'000;
constexpr unsigned done_poll_ms = 10;

int run_convert(const Output& o)
{
    if (!part_answers())
        return no_answer(o);
    Clock& clock = *machine().clock;
    const uint64_t began = clock.now_us();
    send_command(op_start);
    const uint64_t give_up = began + conversion_wait_us;
    // DONE set before START may belong to an earlier conversion: a part that
    // converts continuously keeps it set. It counts only once it was seen
    // clear since the START, or once a whole conversion's time has passed.
    bool seen_clear = false;
    for (;;) {
        const std::optional<int> config = read_config();
        if (config && !(*config & cfg_done))
            seen_clear = true;
        if (config && (*config & cfg_done) && (seen_clear || clock.now_us() >= began + conversion_us))
            break;
        if (stop_signal() != 0)
            return exit_done;
        if (clock.now_us() >= give_up)
            return fail(exit_no_answer, "no conversion done within 1.5 s: " + port_name(o.port));
        delay(done_poll_ms);
    }
    const std::optional<int> temp = read_agreed(reg_temp);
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
