/*
 * Simulates the temperature part as a state machine over microsecond timestamps. Wire changes
 * enter through drive, which decodes opcodes and data bits, while conversions and register stores
 * are timed events that advance works off in order. drive, remove, insert and set_ambient advance
 * the part first, so that whatever was due lands before the new action. complete_conversion turns
 * the modelled body temperature into the register, the flags and the output, and the output
 * switches the heater, which acts back on the model. record and restore carry a part from one
 * run's clock to another's.
 */
#include "machine/sim/part.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "machine/part_bus.h"

namespace qv {

namespace {

constexpr uint64_t never = std::numeric_limits<uint64_t>::max();

// Two's complement in one byte: -10 becomes 0xF6.
uint8_t temperature_byte(int c)
{
    return static_cast<uint8_t>(c & 0xFF);
}

}  // namespace

uint8_t convert_temperature(double c)
{
    const double clamped = std::clamp(c, -55.0, 125.0);
    return temperature_byte(static_cast<int>(std::floor(clamped + 0.5)));
}

// Undoes temperature_byte: 0xF6 is 246, and 246 - 256 is -10.
int signed_temperature(uint8_t byte)
{
    return byte < 128 ? byte : byte - 256;
}

// What a loss of power does: the three stored registers stay, everything else returns to its
// initial value, pending stores and the line levels seen included.
void PartState::reset()
{
    const uint8_t keep_th = th, keep_tl = tl, keep_config = config;
    *this = PartState{};
    th = keep_th;
    tl = keep_tl;
    config = keep_config;
}

// DONE is not kept in config but added at each read, along with the bit that reads as one.
uint8_t PartState::config_read() const
{
    return static_cast<uint8_t>((done ? cfg_done : 0) | cfg_fixed_one | (config & stored_config_bits));
}

SimPart::SimPart(const SimSettings& settings, bool inserted, uint64_t now_us)
    : heater_(settings.heater), now_(now_us)
{
    s_.th = temperature_byte(settings.th);
    s_.tl = temperature_byte(settings.tl);
    s_.config = settings.config & PartState::stored_config_bits;
    thermal_.ambient_c = settings.temp;
    thermal_.body_c = settings.temp;
    thermal_.drift = settings.drift;
    // Spreads the seeds over one turn in radians, 0.00 to 6.27: seed 1000 leaves 372, a phase of
    // 3.72.
    thermal_.drift_phase = static_cast<double>(settings.seed % 628) / 100.0;
    thermal_.t_us = now_us;
    if (inserted)
        power_up(now_us, settings.thermostat);
}

void SimPart::power_up(uint64_t t, bool thermostat)
{
    s_.reset();
    s_.powered = true;
    // The temperature register holds a conversion from the start.
    complete_conversion(t);
    // switch_mode toggles, so this relies on the reset above having left thermostat mode off.
    if (thermostat)
        switch_mode(t);
}

void SimPart::remove(uint64_t t)
{
    // A store due by now still lands; only those later than t are lost.
    advance(t);
    if (!s_.powered)
        return;
    const bool was_thermostat = s_.thermostat;
    s_.reset();   // an unfinished register store is lost with the power
    update_heater(t);
    if (was_thermostat && observer_)
        observer_->on_part_mode(t, false);
}

void SimPart::insert(uint64_t t)
{
    advance(t);
    // T/RB chooses the mode the part wakes up in.
    if (!s_.powered)
        power_up(t, (s_.config & cfg_trb) != 0);
}

PartRecord SimPart::record(uint64_t t, int64_t wall_ms) const
{
    // A copy is run on to the end of any store under way, so that nothing
    // the caller sees moves.
    SimPart at = *this;
    at.observer_ = nullptr;
    // Never earlier than now_, since the part cannot be run backwards.
    uint64_t until = std::max(t, now_);
    for (const auto& st : s_.stores)
        if (st.due)
            until = std::max(until, st.at_us);
    at.advance(until);
    // advance moves the thermal model only at events, so it is brought up to the end here.
    at.thermal_.advance(until);
    const PartState& s = at.s_;

    PartRecord r;
    // The record describes the part at until, so its wall time moves along: with a store 30 ms
    // from landing, saved_at_ms is 30 ms after wall_ms.
    r.saved_at_ms = wall_ms + static_cast<int64_t>((until - t) / 1000);
    r.in_socket = s.powered;
    r.th = s.th;
    r.tl = s.tl;
    r.config = s.config & PartState::stored_config_bits;
    r.thermostat = s.thermostat;
    r.converting = s.converting;
    r.continuous = s.continuous;
    // Time left, not a time of day, since the next run's clock starts elsewhere. It is above zero,
    // as advance has already completed whatever was due by until.
    r.conversion_in_us = s.converting ? static_cast<uint32_t>(s.conversion_at_us - until) : 0;
    r.done = s.done;
    r.temp = s.temp;
    r.output_active = s.output_active;
    r.sensor_c = at.thermal_.body_c;
    r.ambient_c = at.thermal_.ambient_c;
    r.drift_phase = at.thermal_.phase_at(until);
    return r;
}

void SimPart::restore(const PartRecord& r, uint64_t t, uint64_t elapsed_us, bool in_socket)
{
    // The record is taken up at time 0 of its own, run through the gap,
    // and then moved to the caller's time.
    s_ = PartState{};
    s_.th = r.th;
    s_.tl = r.tl;
    s_.config = r.config & PartState::stored_config_bits;
    if (r.in_socket) {
        s_.powered = true;
        s_.thermostat = r.thermostat;
        s_.converting = r.converting;
        s_.continuous = r.continuous;
        // Capped at one conversion period, so that a larger value in the record cannot hold up the
        // next result.
        s_.conversion_at_us = r.converting ? std::min<uint64_t>(r.conversion_in_us, PartState::conversion_us) : 0;
        s_.done = r.done;
        s_.temp = r.temp;
        s_.output_active = r.output_active;
    }
    thermal_.ambient_c = r.ambient_c;
    thermal_.body_c = r.sensor_c;
    thermal_.drift_phase = r.drift_phase;
    thermal_.heating = false;
    thermal_.t_us = 0;
    now_ = 0;
    update_heater(0);

    // Only the last max_catch_up_us of a long gap is played through event by event; the time
    // before it is skipped in the thermal model alone, which bounds the work at start.
    const uint64_t gap = std::min(elapsed_us, max_catch_up_us);
    thermal_.skip(elapsed_us - gap);
    advance(gap);
    thermal_.advance(gap);
    rebase(gap, t);
    // Both calls do nothing when the part is already as wanted, so they act only where this run's
    // socket differs from the record.
    if (in_socket)
        insert(t);
    else
        remove(t);
}

// Shifts the pending times to another clock, keeping their distance: an event at 900 moved from
// 700 to 5000 falls due at 5200. Idle entries hold no valid time and are left alone.
void SimPart::rebase(uint64_t from, uint64_t to)
{
    auto move = [&](uint64_t& at) { at = at - from + to; };
    if (s_.converting)
        move(s_.conversion_at_us);
    for (auto& st : s_.stores)
        if (st.due)
            move(st.at_us);
    thermal_.rebase(from, to);
    timing_ = {};
    now_ = to;
}

void SimPart::set_ambient(uint64_t t, double c)
{
    advance(t);
    // The time up to t is run with the old ambient; otherwise the new one would act on the past as
    // well.
    thermal_.advance(t);
    thermal_.ambient_c = c;
}

uint64_t SimPart::next_event() const
{
    uint64_t next = s_.converting ? s_.conversion_at_us : never;
    for (const auto& st : s_.stores)
        if (st.due)
            next = std::min(next, st.at_us);
    return next;
}

void SimPart::advance(uint64_t t)
{
    if (t <= now_)
        return;
    // Asked anew after each event, since a completed conversion may schedule the next one within
    // the same span.
    for (uint64_t at = next_event(); at <= t; at = next_event()) {
        if (s_.converting && s_.conversion_at_us == at) {
            complete_conversion(at);
            // A conversion goes before a store due at the same moment, so it is still compared
            // with the old limits.
            continue;
        }
        for (int reg = 0; reg < 3; ++reg) {
            auto& st = s_.stores[reg];
            if (!st.due || st.at_us != at)
                continue;
            st.due = false;
            if (reg == reg_th) {
                s_.th = st.value;
            } else if (reg == reg_tl) {
                s_.tl = st.value;
            } else {
                // The flags clear only when written as 0.
                const uint8_t flags = cfg_thf | cfg_tlf;
                // A flag survives only if it was set and is written as 1, so a write cannot set
                // one: with THF set and TLF clear, writing both as 1 leaves just THF.
                const uint8_t kept_flags = s_.config & st.value & flags;
                s_.config = static_cast<uint8_t>((st.value & PartState::stored_config_bits & ~flags) | kept_flags);
                update_heater(at);
            }
        }
    }
    now_ = t;
}

void SimPart::complete_conversion(uint64_t t)
{
    thermal_.advance(t);
    s_.temp = convert_temperature(thermal_.body_c);
    s_.done = true;
    const int c = signed_temperature(s_.temp);
    // Between the limits the output keeps its state: with TH 30 and TL 20 it turns active at 30,
    // stays so at 25 and goes inactive at 20. TH is tested first and wins if both limits are met,
    // though both flags are then set.
    if (c >= signed_temperature(s_.th)) {
        s_.config |= cfg_thf;
        s_.output_active = true;
    } else if (c <= signed_temperature(s_.tl)) {
        s_.output_active = false;
    }
    if (c <= signed_temperature(s_.tl))
        s_.config |= cfg_tlf;
    // Thermostat mode keeps converting even after a stop or a one-shot start. The call from
    // power_up finds converting off and so schedules nothing.
    if (s_.converting && (s_.continuous || s_.thermostat))
        s_.conversion_at_us = t + PartState::conversion_us;
    else
        s_.converting = false;
    update_heater(t);
}

void SimPart::start_conversions(uint64_t t, bool continuous)
{
    s_.continuous = continuous;
    // A conversion under way keeps its end time and DONE as it is; only whether another follows
    // changes.
    if (s_.converting)
        return;
    s_.converting = true;
    s_.done = false;
    s_.conversion_at_us = t + PartState::conversion_us;
}

void SimPart::update_heater(uint64_t t)
{
    // The heater runs while the output line is low.
    const bool on = heater_ && s_.powered && !output_high();
    if (on != thermal_.heating) {
        // The time so far is run with the old heater setting before it changes.
        thermal_.advance(t);
        thermal_.heating = on;
    }
}

void SimPart::switch_mode(uint64_t t)
{
    s_.thermostat = !s_.thermostat;
    s_.phase = PartState::Phase::idle;
    s_.pulling_dq = false;
    // Not a START: the last result stays DONE while the next one is made.
    if (s_.thermostat && !s_.converting) {
        start_conversions(t, true);
        s_.done = true;
    }
    if (observer_)
        observer_->on_part_mode(t, s_.thermostat);
}

// The register keeps its old value until advance lands the store. A second write to the same
// register before then replaces the first and starts the wait again.
void SimPart::store(uint64_t t, int reg, uint8_t value)
{
    s_.stores[reg] = PartState::PendingStore{true, t + PartState::store_us, value};
}

// A read takes its value here, so a conversion ending while the bits go out does not mix two
// results. Opcodes that carry no data, and unknown ones, leave the phase at ignore until the next
// reset.
void SimPart::decode(uint64_t t, uint8_t opcode)
{
    using Phase = PartState::Phase;
    s_.phase = Phase::ignore;
    s_.bits = 0;
    s_.shift = 0;
    switch (opcode) {
    case read_opcodes[reg_th]: s_.phase = Phase::read; s_.out = s_.th; break;
    case read_opcodes[reg_tl]: s_.phase = Phase::read; s_.out = s_.tl; break;
    case read_opcodes[reg_config]: s_.phase = Phase::read; s_.out = s_.config_read(); break;
    case read_opcodes[reg_temp]: s_.phase = Phase::read; s_.out = s_.temp; break;
    case write_opcodes[reg_th]: s_.phase = Phase::write; s_.target = reg_th; break;
    case write_opcodes[reg_tl]: s_.phase = Phase::write; s_.target = reg_tl; break;
    case write_opcodes[reg_config]: s_.phase = Phase::write; s_.target = reg_config; break;
    case op_start: start_conversions(t, (s_.config & cfg_oneshot) == 0); break;
    // The conversion under way still completes; it is just not followed by another.
    case op_stop: s_.continuous = false; break;
    case op_config_done: break;
    default: break;
    }
}

void SimPart::drive(uint64_t t, bool rst, bool clk, bool dq)
{
    using Phase = PartState::Phase;
    advance(t);
    // The first levels after power-up serve only as a baseline, so lines that are already high do
    // not count as edges.
    if (!s_.lines_seen) {
        s_.lines_seen = s_.powered;
        s_.rst = rst;
        s_.clk = clk;
        return;
    }
    const bool rst_rise = rst && !s_.rst, rst_fall = !rst && s_.rst;
    const bool clk_rise = clk && !s_.clk, clk_fall = !clk && s_.clk;
    s_.rst = rst;
    s_.clk = clk;
    if (!s_.powered)
        return;

    if (rst_fall) {
        s_.phase = Phase::idle;
        s_.pulling_dq = false;
        timing_.rst_fell = t;
    }
    if (rst_rise) {
        s_.mode_pulses = 0;
        if (t - timing_.rst_fell < reset_low_us) {
            s_.phase = Phase::ignore;   // too short a reset: no transaction, no answer
        } else if (!s_.thermostat) {
            s_.phase = Phase::opcode;
            s_.bits = 0;
            s_.shift = 0;
            s_.pulling_dq = true;   // the answer to the reset
            timing_.valid_from = t + answer_setup_us;
        }
    }
    // Either side can pull the wire low, so it is high only when both release it. This comes after
    // the reset handling, which may just have changed pulling_dq.
    bool wire = dq && !s_.pulling_dq;
    if (!rst) {
        // With RST low, clock rises with DQ low count towards the mode switch. Those with DQ high
        // neither count nor clear the count, which a rise of RST does.
        if (clk_rise && !wire && ++s_.mode_pulses == mode_train_pulses) {
            s_.mode_pulses = 0;
            switch_mode(t);
        }
        return;
    }
    if (clk_fall) {
        // Bits go out lowest first, a 0 by pulling and a 1 by releasing: 0x05 releases, pulls,
        // releases, then pulls five times. In other phases this edge ends the answer to the reset.
        s_.pulling_dq = s_.phase == Phase::read && !((s_.out >> s_.bits) & 1);
        timing_.clk_fell = t;
        timing_.valid_from = t + bit_setup_us;
        return;
    }
    if (!clk_rise)
        return;
    // After too short a low time the bit is taken as 1, whatever the wire carries.
    if (t - timing_.clk_fell < bit_setup_us)
        wire = true;
    switch (s_.phase) {
    case Phase::opcode:
    case Phase::write:
        // Lowest bit first: 1, 0, 1 and five zeros make 0x05.
        s_.shift = static_cast<uint8_t>(s_.shift | (wire ? 1 : 0) << s_.bits);
        if (++s_.bits < 8)
            break;
        if (s_.phase == Phase::opcode) {
            decode(t, s_.shift);
        } else {
            store(t, s_.target, s_.shift);
            s_.phase = Phase::ignore;
        }
        break;
    case Phase::read:
        // One byte per read. The last bit stays on the wire until the clock or RST falls.
        if (++s_.bits == 8)
            s_.phase = Phase::ignore;
        break;
    default:
        break;
    }
}

}  // namespace qv
