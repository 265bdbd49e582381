// What a tick read costs in the busy wait of every bus slot: the clock
// read, the signal check and the arithmetic from local midnight.

#include <benchmark/benchmark.h>

#include "machine/host/day_ticks.h"
#include "machine/host/real_clock.h"

namespace qv {
namespace {

void BM_RealClockTicks(benchmark::State& state)
{
    WaitSources none;
    RealClock clock(none);
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.ticks());
}
BENCHMARK(BM_RealClockTicks);

void BM_TickArithmetic(benchmark::State& state)
{
    uint64_t us = 43'200'000'000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bios_ticks_after_midnight(us));
        us += 7;
    }
}
BENCHMARK(BM_TickArithmetic);

}  // namespace
}  // namespace qv
