#pragma once
// What the simulated part's sensor feels: a body that relaxes towards the
// ambient temperature, plus a heater's rise while the heater runs. The
// ambient may wander slowly. Worked out from time stamps only when asked,
// so it costs nothing between conversions and is exact under a virtual clock.

#include <cstdint>

namespace qv {

struct ThermalModel {
    static constexpr double time_constant_s = 30.0;
    static constexpr double heater_rise_c = 20.0;     // above ambient, heater on for good
    static constexpr double drift_amplitude_c = 2.0;
    static constexpr double drift_period_s = 600.0;

    double ambient_c = 21.0;
    bool drift = false;
    double drift_phase = 0.0;   // radians
    bool heating = false;
    double body_c = 21.0;
    uint64_t t_us = 0;

    double ambient_at(uint64_t t) const;
    // Brings the body temperature forward to time t (never backwards).
    void advance(uint64_t t);
    // The drift's phase at time t, 0 to 2 pi.
    double phase_at(uint64_t t) const;
    // Moves the ambient's wandering on by `us` without running the body,
    // for the part of a long gap in which the body has long settled.
    void skip(uint64_t us);
    // Moves the model, now at time `from`, to the time base in which that
    // moment is `to`; the ambient goes on as it was.
    void rebase(uint64_t from, uint64_t to);
    friend bool operator==(const ThermalModel&, const ThermalModel&) = default;
};

}  // namespace qv
