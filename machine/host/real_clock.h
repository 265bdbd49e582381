#pragma once
// The clock of a real run: the host's time, with sleeps that serve the
// signals and the machine's wait sources, and end when the program is to
// stop.

#include <cstdint>

#include "machine/host/host_clock.h"
#include "machine/wait_sources.h"

namespace qv {

class RealClock final : public HostClock {
public:
    // `waits` are served while the clock sleeps.
    explicit RealClock(const WaitSources& waits);
    // Sleeps, serving signals and wait sources, until `t_us` has come or the
    // program is to stop.
    void sleep_until(uint64_t t_us) override;

private:
    const WaitSources& waits_;
};

}  // namespace qv
