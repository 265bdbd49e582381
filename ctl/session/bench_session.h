#pragma once
// The bench the companion works on, from the same environment as the
// full-screen program (QV7734_PORTS, QV7734_SIM, QV7734_SIM_CONTROL,
// QV7734_TRACE), installed on the current machine with the companion's clock.

#include "ctl/session/ctl_clock.h"
#include "machine/result.h"
#include "machine/setup/setup.h"

namespace qv::ctl {

// LPT `lpt` (1 to 3) of the bench open now: what it is and how it is
// reached; kind none while no bench is open.
PortInfo bench_port(int lpt);

// Whether every reset the part left unanswered on the open bench was
// performed again at each attempt, its handshake perhaps come and gone
// unseen: a port too slow for its adapter.
bool resets_always_missed();

class BenchSession {
public:
    BenchSession() = default;
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Builds the bench and makes it the machine's; an error when the
    // configuration is wrong.
    Status open(const Bench::Getenv& getenv);

    // Gives back what the bench holds; an error when the trace could not
    // be written out.
    Status close();

    CtlClock& clock() { return clock_; }

private:
    CtlClock clock_;
    Bench bench_;
    bool open_ = false;
};

}  // namespace qv::ctl
