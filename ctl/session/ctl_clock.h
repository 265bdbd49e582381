#pragma once
// The companion's clock: the host's time, with waits that serve the
// machine's wait sources (the simulated bench's control pipe) and end early
// when a stop is asked for.

#include <cstdint>

#include "machine/host/host_clock.h"

namespace qv::ctl {

class CtlClock final : public HostClock {
public:
    // Sleeps until `t_us` whatever arrives: the pauses inside a command
    // (a register's store) are never cut short.
    void sleep_until(uint64_t t_us) override;
    // Sleeps until `t_us` or until a stop is asked for; false on a stop.
    bool wait_until(uint64_t t_us);

private:
    bool wait(uint64_t t_us, bool stoppable);
};

}  // namespace qv::ctl
