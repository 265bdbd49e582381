#include "ctl/session/part_access.h"

#include <cstdint>

#include "ctl/base/stop_signals.h"

#include "link/device.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace qv::ctl {
namespace {

// A read disturbed once must not end the run, a part that keeps giving
// different values must.
constexpr int read_attempts = 3;

constexpr uint64_t conversion_wait_us = 1'500'000;
constexpr unsigned done_poll_ms = 10;

}  // namespace

bool part_answers()
{
    // A program descheduled in the middle of a reset slot can miss the
    // adapter's handshake; a part is judged absent only when it misses two
    // checks in a row.
    return link_answers() == 1 || link_answers() == 1;
}

std::optional<int> read_agreed(int reg)
{
    for (int attempt = 0; attempt < read_attempts; ++attempt) {
        // No earlier value: the first read always differs, so the second must agree with it.
        const FilteredRead read = read_twice(reg, -1);
        if (read.agreed)
            return read.value;
    }
    return std::nullopt;
}

std::optional<int> read_config()
{
    const std::optional<int> config = read_agreed(reg_config);
    if (!config || (*config & link_mask) != link_pattern)
        return std::nullopt;
    return config;
}

std::optional<int> write_set_point(int reg, int byte)
{
    wr_part(reg, byte);
    delay(store_wait_ms);
    return read_agreed(reg);
}

std::optional<int> write_config(int written)
{
    wr_part(reg_config, written);
    delay(store_wait_ms);
    write_com(op_config_done);
    send_5206(slot_reset);
    return read_agreed(reg_config);
}

void send_command(int opcode)
{
    write_com(opcode);
    send_5206(slot_reset);
}

Conversion start_and_wait(const std::function<std::optional<int>()>& read_config)
{
    Clock& clock = *machine().clock;
    const uint64_t began = clock.now_us();
    send_command(op_start);
    // DONE set before START may belong to an earlier conversion: a part that
    // converts continuously keeps it set. It counts only once it was seen
    // clear since the START, or once a whole conversion's time has passed.
    bool seen_clear = false;
    for (;;) {
        const std::optional<int> config = read_config();
        if (config && !(*config & cfg_done))
            seen_clear = true;
        if (config && (*config & cfg_done) && (seen_clear || clock.now_us() >= began + conversion_us))
            return Conversion::done;
        if (stop_signal() != 0)
            return Conversion::stopped;
        if (clock.now_us() >= began + conversion_wait_us)
            return Conversion::timed_out;
        delay(done_poll_ms);
    }
}

}  // namespace qv::ctl
