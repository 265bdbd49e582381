/*
 * Decays the body exponentially towards a target built from ambient_at(), whose sine runs on
 * absolute time plus drift_phase, the offset that skip() and rebase() change to shift the wander.
 */
#include "machine/sim/thermal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

double ThermalModel::phase_at(uint64_t t) const
{
    const double s = static_cast<double>(t) / 1e6;
    const double phase = std::fmod(2 * std::numbers::pi * s / drift_period_s + drift_phase, 2 * std::numbers::pi);
    // fmod keeps the sign, and rebase() can leave drift_phase negative.
    return phase < 0 ? phase + 2 * std::numbers::pi : phase;
}

double ThermalModel::ambient_at(uint64_t t) const
{
    if (!drift)
        return ambient_c;
    const double s = static_cast<double>(t) / 1e6;
    return ambient_c + drift_amplitude_c * std::sin(2 * std::numbers::pi * s / drift_period_s + drift_phase);
}

void ThermalModel::skip(uint64_t us)
{
    const double s = static_cast<double>(us) / 1e6;
    // Whole periods drop out: 750 s counts as 150 s, a quarter turn.
    drift_phase = std::fmod(drift_phase + 2 * std::numbers::pi * std::fmod(s, drift_period_s) / drift_period_s,
                            2 * std::numbers::pi);
}

void ThermalModel::rebase(uint64_t from, uint64_t to)
{
    // Read before drift_phase changes; taking off the turn at `to` below makes ambient_at(to)
    // match the old ambient_at(from).
    drift_phase = phase_at(from);
    t_us = t_us - from + to;
    drift_phase = std::fmod(drift_phase - 2 * std::numbers::pi * (static_cast<double>(to) / 1e6) / drift_period_s,
                            2 * std::numbers::pi);
}

void ThermalModel::advance(uint64_t t)
{
    // Steps of at most a second keep a drifting ambient accurate; without
    // drift one step is exact.
    constexpr uint64_t max_step_us = 1'000'000;
    while (t > t_us) {
        const uint64_t dt = drift ? std::min(t - t_us, max_step_us) : t - t_us;
        const double target = ambient_at(t_us + dt / 2) + (heating ? heater_rise_c : 0.0);
        // With ambient and body at 21, 30 s of heating without drift gives 41 - 20/e, about 33.6.
        body_c = target + (body_c - target) * std::exp(-static_cast<double>(dt) / 1e6 / time_constant_s);
        t_us += dt;
    }
}

}  // namespace qv
