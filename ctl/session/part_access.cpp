#include "ctl/session/part_access.h"

#include "link/device.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"

namespace qv::ctl {
namespace {

// A read disturbed once must not end the run, a part that keeps giving
// different values must.
constexpr int read_attempts = 3;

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

}  // namespace qv::ctl
