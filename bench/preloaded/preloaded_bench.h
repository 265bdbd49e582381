#pragma once
// What the benchmarks on a preloaded fixture share: the one clock of the
// process, real or virtual time, the port accesses counted, the register
// read they time and their main.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "link/device.h"
#include "link/slots.h"
#include "machine/backend.h"
#include "machine/bus_layout.h"
#include "machine/ticks.h"

namespace qv::bench {

// The machine's monotonic clock, as a real run has it, or virtual time that
// moves at each read of the tick count (as in the unit tests); it never
// goes back when it changes over.
class BenchClock final : public Clock {
public:
    static constexpr uint64_t tick_read_step_us = 10;

    uint64_t now_us() override { return virtual_ ? virtual_us_ : real_us() + offset_us_; }
    uint32_t ticks() override
    {
        if (virtual_)
            virtual_us_ += tick_read_step_us;
        return static_cast<uint32_t>(ticks_in_us(now_us()) % ticks_per_day);
    }
    void sleep_until(uint64_t) override {}

    void set_virtual(bool on)
    {
        const uint64_t now = now_us();
        virtual_ = on;
        virtual_us_ = now;
        offset_us_ = now > real_us() ? now - real_us() : 0;
    }

private:
    static uint64_t real_us()
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }

    bool virtual_ = false;
    uint64_t virtual_us_ = 0;
    uint64_t offset_us_ = 0;
};

inline BenchClock& bench_clock()
{
    static BenchClock clock;
    return clock;
}

enum class Time { real, virtual_time };

// The clock in `t` for as long as this lives.
struct TimeSet {
    explicit TimeSet(Time t) { bench_clock().set_virtual(t == Time::virtual_time); }
    ~TimeSet() { bench_clock().set_virtual(false); }
    TimeSet(const TimeSet&) = delete;
    TimeSet& operator=(const TimeSet&) = delete;
};

class AccessCounter final : public PortObserver {
public:
    void on_port(bool, uint16_t, uint8_t) override { ++count; }
    uint64_t count = 0;
};

inline benchmark::Counter per_iteration(uint64_t count)
{
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
}

// Temperature reads with their closing reset on the selected port, and the
// port accesses each took.
inline void read_registers(benchmark::State& state, const AccessCounter& counter)
{
    int value = 0;
    for (auto _ : state) {
        value = rd_part(reg_temp);
        send_5206(slot_reset);
        benchmark::DoNotOptimize(value);
    }
    if (value == 0)
        state.SkipWithError("the part did not answer");
    state.counters["accesses/read"] = per_iteration(counter.count);
}

inline int run_benchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qv::bench
