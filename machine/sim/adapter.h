#pragma once
// The simulated port adapter: the slot engine (machine/slot_engine.h) with
// the simulated part in its socket, or the socket empty.

#include <cstdint>

#include "machine/backend.h"
#include "machine/sim/part.h"
#include "machine/sim/settings.h"
#include "machine/slot_engine.h"

namespace qv {

// The simulated part in the adapter's socket, as the wires it sits on.
class SimSocket : public PartWires {
public:
    SimSocket(const SimSettings& settings, bool with_part, uint64_t now_us) : part_(settings, with_part, now_us) {}
    void drive(uint64_t t, bool rst, bool clk, bool dq) override;
    bool dq(uint64_t) override { return driven_dq_ && part_.dq_released(); }
    void advance(uint64_t t) override { part_.advance(t); }

protected:
    SimPart part_;

private:
    bool driven_dq_ = true;
};

// The simulated port adapter with the simulated part (or an empty socket).
class SimAdapter final : private SimSocket, public SlotEngine {
public:
    // with_part false: the adapter with an empty socket.
    SimAdapter(Clock& clock, const SimSettings& settings, bool with_part);

    SimPart& part() { return part_; }
    const SimPart& part() const { return part_; }
    void remove_part() { part_.remove(clock_.now_us()); }
    void insert_part() { part_.insert(clock_.now_us()); }
    void set_ambient(double c) { part_.set_ambient(clock_.now_us(), c); }
    // The observer hears the present lines and mode at once, then every change.
    void set_observer(PartBusObserver* observer) override;
};

}  // namespace qv
