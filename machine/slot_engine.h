#pragma once
// The slot engine of the port adapter: a device on a parallel port that turns each strobe
// into a time slot on the part's three-wire bus. One slot engine serves the
// simulated adapter, with the simulated part in its socket, and the
// software adapter on GPIO lines wired to a real part.
//
// At the strobe (the auto-feed bit of the control port going from 0 to 1)
// it takes the slot kind from the data lines: D1 low a reset slot, D0 low a
// write-0 slot, D7 low a mode pulse, none low a write-1 or read slot. It
// pulls the status line (select, bit 4) low at once and releases it when
// the slot is done; a reset slot that the part does not answer is never
// released, so the program's deadline ends it. After a bit slot the status
// line shows the bit sampled on the data wire once the data port holds 0xFE.
//
// Slot times are short, since the program busy-waits on them: a reset slot
// 20 us, a bit slot and a mode pulse 3 us. Each slot is a few steps at fixed
// offsets from its strobe; the steps whose time has come are carried out at
// every port access, so the part sees its lines change in time order and
// no step comes before its time, however fast or slow the clock. On real
// wires each interval is timed from the clock read after the line call that
// began it, so a step that comes late, or a call that takes long, pushes
// the rest of its slot back and each interval on the lines lasts at least
// as planned.
//
// The handshake latches: the line stays low, even after the slot is done,
// until the program has read the status port once since the strobe, so a
// program that was descheduled between the strobe and its first look still
// sees it, however slow the machine. With a strict handshake
// (handshake=strict) the line follows the slot times alone, as an adapter
// without a latch would, and a look that comes too late misses it.

#include <cstdint>

#include "machine/backend.h"

namespace qv {

class PartBusObserver;

// The part's three wires as an adapter sees them: the simulated part in its
// socket, or GPIO lines wired to a real one. Levels as on the wire.
class PartWires {
public:
    virtual ~PartWires() = default;
    // What the adapter drives at time t; dq true lets the data wire go.
    virtual void drive(uint64_t t, bool rst, bool clk, bool dq) = 0;
    // The data wire at time t: low while either side pulls it low.
    virtual bool dq(uint64_t t) = 0;
    // Brings whatever is behind the wires up to time t.
    virtual void advance(uint64_t t) { (void)t; }
    // Real wires see each change when it is made, so a step that runs late
    // pushes the rest of its slot back and every interval lasts at least its
    // planned time. A simulated part is told the planned times instead.
    virtual bool real_time() const { return false; }
};

// The slot engine: the port adapter's side of the port, performing each
// strobed slot on the wires behind it.
class SlotEngine : public PortDevice {
public:
    static constexpr uint64_t reset_slot_us = 20;
    static constexpr uint64_t bit_slot_us = 3;
    static constexpr uint64_t mode_pulse_us = 3;

    enum class Stuck : uint8_t { off, high, low };

    // `wires` must outlive the engine; the engine touches them only from its
    // first port access on.
    SlotEngine(Clock& clock, PartWires& wires, bool strict_handshake = false, uint64_t seed = 0);

    uint8_t read(PortReg reg) override;
    void write(PortReg reg, uint8_t value) override;

    void set_stuck(Stuck stuck) { stuck_ = stuck; }
    void set_noise(double probability) { noise_ = probability; }
    // The observer hears the present lines at once, then every change.
    virtual void set_observer(PartBusObserver* observer);

    // The status byte as the lines show it now.
    uint8_t status();
    // Brings the slot under way and the part up to the present.
    void catch_up() { run_until(clock_.now_us()); }

protected:
    Clock& clock_;

private:
    enum class Slot : uint8_t { none, reset, write0, write1, mode };

    void start_slot(uint64_t t);
    void run_until(uint64_t t);
    void run_step(uint64_t t);
    void lines(uint64_t t, bool rst, bool clk, bool dq);
    // The data wire read for a step, and shown to the observer.
    bool sample(uint64_t t);
    void show(uint64_t t, bool wire);
    bool noisy();

    PartWires& wires_;
    uint8_t data_ = 0xFF;
    uint8_t control_ = 0x0C;

    Slot slot_ = Slot::none;
    uint8_t step_ = 0;
    uint64_t t0_ = 0;
    bool busy_ = false;       // holding the status line low
    bool bit_slot_ = false;   // the last slot sampled a bit
    bool sampled_ = true;
    bool strict_ = false;     // the handshake follows the slot times alone
    bool looked_ = true;      // the status port was read since the strobe

    bool rst_ = false;        // what the adapter drives
    bool clk_ = true;
    bool dq_ = true;
    bool shown_rst_ = false, shown_clk_ = true, shown_dq_ = true;
    bool part_dq_ = true;     // real wires: the part's side of DQ as last sampled
    bool called_ = false;     // the step under way called the wires

    Stuck stuck_ = Stuck::off;
    double noise_ = 0.0;
    uint64_t rng_;
    PartBusObserver* observer_ = nullptr;
};

}  // namespace qv
