#include "machine/slot_engine.h"

#include <algorithm>
#include <iterator>

#include "machine/bus_layout.h"
#include "machine/part_bus.h"

namespace qv {

namespace {

// Offsets of each slot's steps from its strobe, in microseconds.
constexpr uint64_t reset_steps[] = {0, 5, 15, SlotEngine::reset_slot_us};
constexpr uint64_t bit_steps[] = {0, 2, SlotEngine::bit_slot_us};
constexpr uint64_t mode_steps[] = {0, 1, 2, SlotEngine::mode_pulse_us};

constexpr uint8_t status_floating = 0x7F & ~status_line;   // the lines nobody drives

uint64_t splitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

SlotEngine::SlotEngine(Clock& clock, PartWires& wires, bool strict_handshake, uint64_t seed)
    : clock_(clock), wires_(wires), strict_(strict_handshake), rng_(seed)
{
}

void SlotEngine::set_observer(PartBusObserver* observer)
{
    observer_ = observer;
    if (!observer)
        return;
    // A new observer starts from the lines as they are.
    const uint64_t now = clock_.now_us();
    run_until(now);
    shown_rst_ = rst_;
    shown_clk_ = clk_;
    shown_dq_ = wires_.dq(now);
    observer->on_part_bus(now, shown_rst_, shown_clk_, shown_dq_);
}

bool SlotEngine::noisy()
{
    if (noise_ <= 0.0)
        return false;
    return static_cast<double>(splitmix(rng_) >> 11) * 0x1.0p-53 < noise_;
}

uint8_t SlotEngine::read(PortReg reg)
{
    switch (reg) {
    case PortReg::data: return data_;
    case PortReg::status: return status();
    case PortReg::control: return control_;
    }
    return 0xFF;
}

uint8_t SlotEngine::status()
{
    run_until(clock_.now_us());
    bool high;
    switch (stuck_) {
    case Stuck::high: high = true; break;
    case Stuck::low: high = false; break;
    default: {
        const bool held = busy_ || (!strict_ && !looked_);
        high = !held && (!bit_slot_ || data_ != data_write0 || sampled_);
        break;
    }
    }
    looked_ = true;
    return static_cast<uint8_t>(status_floating | (high ? status_line : 0));
}

void SlotEngine::write(PortReg reg, uint8_t value)
{
    const uint64_t now = clock_.now_us();
    run_until(now);
    if (reg == PortReg::data) {
        data_ = value;
    } else if (reg == PortReg::control) {
        const bool strobe = !(control_ & control_strobe_bit) && (value & control_strobe_bit);
        control_ = value;
        if (strobe)
            start_slot(now);
    }
}

void SlotEngine::start_slot(uint64_t t)
{
    if (!(data_ & data_line_reset))
        slot_ = Slot::reset;
    else if (!(data_ & data_line_write0))
        slot_ = Slot::write0;
    else if (!(data_ & data_line_mode))
        slot_ = Slot::mode;
    else
        slot_ = Slot::write1;
    t0_ = t;
    step_ = 0;
    busy_ = true;
    looked_ = false;
    bit_slot_ = false;
    run_until(t);
}

void SlotEngine::run_until(uint64_t t)
{
    wires_.advance(t);
    while (slot_ != Slot::none) {
        const uint64_t* steps = nullptr;
        size_t count = 0;
        switch (slot_) {
        case Slot::reset: steps = reset_steps; count = std::size(reset_steps); break;
        case Slot::mode: steps = mode_steps; count = std::size(mode_steps); break;
        default: steps = bit_steps; count = std::size(bit_steps); break;
        }
        if (step_ >= count) {
            slot_ = Slot::none;
            break;
        }
        const uint64_t at = t0_ + steps[step_];
        if (at > t)
            break;
        called_ = false;
        run_step(at);
        ++step_;
        // On real wires this step's lines changed when its calls returned,
        // however long they took: the rest of the slot keeps its spacing
        // from then, so no interval comes out shorter than planned. The
        // clock counts whole microseconds, so a call that made a change
        // may have returned up to one later than it reads.
        if (wires_.real_time()) {
            const uint64_t done = called_ ? std::max(t, clock_.now_us() + 1) : t;
            if (done > at)
                t0_ += done - at;
            t = done;
        }
    }
}

void SlotEngine::run_step(uint64_t t)
{
    switch (slot_) {
    case Slot::reset:
        switch (step_) {
        case 0: lines(t, false, true, true); break;        // end any transaction
        case 1: lines(t, true, true, true); break;         // open a new one
        case 2: sampled_ = !sample(t); break;              // the part holds the line low to answer
        case 3: busy_ = !sampled_; break;                  // no answer: never released
        }
        break;
    case Slot::write0:
    case Slot::write1:
        switch (step_) {
        case 0: lines(t, rst_, false, slot_ == Slot::write1); break;
        case 1:
            sampled_ = sample(t);
            if (slot_ == Slot::write1 && noisy())
                sampled_ = !sampled_;
            lines(t, rst_, true, dq_);
            break;
        case 2:
            lines(t, rst_, true, true);
            bit_slot_ = true;
            busy_ = false;
            break;
        }
        break;
    case Slot::mode:
        switch (step_) {
        case 0: lines(t, false, clk_, false); break;
        case 1: lines(t, false, false, false); break;
        case 2: lines(t, false, true, false); break;
        case 3:
            lines(t, false, true, true);
            busy_ = false;
            break;
        }
        break;
    case Slot::none:
        break;
    }
}

void SlotEngine::lines(uint64_t t, bool rst, bool clk, bool dq)
{
    if (!wires_.real_time()) {
        rst_ = rst;
        clk_ = clk;
        dq_ = dq;
        wires_.drive(t, rst, clk, dq);
        // The simulated data wire costs nothing to read back.
        if (observer_)
            show(t, wires_.dq(t));
        return;
    }
    // On real wires each line changes by a call of its own, and a trace
    // sees it at the clock read after that call. Data changes while the
    // clock is low: a falling clock goes first, a rising one last.
    auto change = [&](bool r, bool c, bool d) {
        if (c != clk_ && !c)
            part_dq_ = true;   // the part changes its side at a falling clock
        if (r != rst_)
            part_dq_ = true;   // and at a reset
        rst_ = r;
        clk_ = c;
        dq_ = d;
        wires_.drive(clock_.now_us(), r, c, d);
        called_ = true;
        if (observer_)
            show(clock_.now_us(), dq_ && part_dq_);
    };
    if (!clk && clk_)
        change(rst_, false, dq_);
    if (rst != rst_)
        change(rst, clk_, dq_);
    if (dq != dq_)
        change(rst_, clk_, dq);
    if (clk && !clk_)
        change(rst_, true, dq_);
}

bool SlotEngine::sample(uint64_t t)
{
    const bool wire = wires_.dq(t);
    called_ = true;
    if (!observer_)
        return wire;
    // Real wires are never read for a trace alone, which would move the
    // timing it shows: what the part does on the data wire is seen at the
    // samples the slots take anyway.
    if (wires_.real_time()) {
        part_dq_ = wire || !dq_;
        show(clock_.now_us(), wire);
    } else {
        show(t, wire);
    }
    return wire;
}

void SlotEngine::show(uint64_t t, bool wire)
{
    if (rst_ != shown_rst_ || clk_ != shown_clk_ || wire != shown_dq_)
        observer_->on_part_bus(t, rst_, clk_, wire);
    shown_rst_ = rst_;
    shown_clk_ = clk_;
    shown_dq_ = wire;
}

}  // namespace qv
