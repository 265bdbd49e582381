/*
 * Joins the simulated part to the slot engine: drive notes the level put on DQ before handing the
 * same lines to the part, and an observer is attached to both halves, then told the mode.
 */
#include "machine/sim/adapter.h"

#include "machine/part_bus.h"

namespace qv {

void SimSocket::drive(uint64_t t, bool rst, bool clk, bool dq)
{
    driven_dq_ = dq;
    part_.drive(t, rst, clk, dq);
}

SimAdapter::SimAdapter(Clock& clock, const SimSettings& settings, bool with_part)
    : SimSocket(settings, with_part, clock.now_us()),
      SlotEngine(clock, *this, settings.strict_handshake, settings.seed)
{
    set_noise(settings.noise);
}

void SimAdapter::set_observer(PartBusObserver* observer)
{
    part_.set_observer(observer);
    SlotEngine::set_observer(observer);
    if (observer)
        observer->on_part_mode(clock_.now_us(), part_.state().thermostat);
}

}  // namespace qv
