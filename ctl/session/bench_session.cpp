#include "ctl/session/bench_session.h"

#include <array>

#include "link/slots.h"
#include "machine/machine.h"

namespace qv::ctl {
namespace {

std::array<PortInfo, 3> open_ports{};

// What a no-answer message may explain: unanswered resets, and those of
// them performed again at every attempt, the handshake each time perhaps
// come and gone between two looks. Now and then is the program being
// away; every time is a port too slow for its adapter.
class MissedResets final : public SlotWatcher {
public:
    void on_slot(const SlotRecord& r) override
    {
        if (r.kind != slot_reset || r.result)
            return;
        ++unanswered;
        if (r.attempts >= reset_attempts)
            ++missed;
    }
    size_t unanswered = 0, missed = 0;
};
MissedResets missed_resets;

}  // namespace

bool resets_always_missed()
{
    return missed_resets.unanswered > 0 && missed_resets.missed == missed_resets.unanswered;
}

PortInfo bench_port(int lpt)
{
    return lpt >= 1 && lpt <= 3 ? open_ports[static_cast<size_t>(lpt - 1)] : PortInfo{};
}

BenchSession::~BenchSession()
{
    static_cast<void>(close());  // a failure is reported only by an explicit close
}

Status BenchSession::open(const Bench::Getenv& getenv)
{
    if (Status s = bench_.configure(getenv, clock_); !s)
        return s;
    if (Status s = bench_.open_outputs(getenv); !s)
        return s;
    Machine& m = machine();
    m.clock = &clock_;
    bench_.install(m);
    for (int lpt = 1; lpt <= 3; ++lpt)
        open_ports[static_cast<size_t>(lpt - 1)] = bench_.port_info(lpt);
    missed_resets = {};
    watch_slots(&missed_resets);
    open_ = true;
    return {};
}

Status BenchSession::close()
{
    if (!open_)
        return {};
    open_ = false;
    open_ports = {};
    watch_slots(nullptr);
    Status closed = bench_.close();
    Machine& m = machine();
    m.ports.detach_all();
    m.waits.clear();
    m.clock = nullptr;
    return closed;
}

}  // namespace qv::ctl
