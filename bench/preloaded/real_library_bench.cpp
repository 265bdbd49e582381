// The nearest figure to real hardware that a machine without a parallel
// port gives: a register read through the program's real-port backend and
// the real libieee1284, down to the ppdev calls, which the fixture answers
// from its simulated adapter; next to it the same read on the program's own
// simulated bench.
//
// In real time a read busy-waits through the adapter's slots, as on
// hardware. In virtual time, which moves only as the link reads the tick
// count (as in the unit tests), nothing waits, and what is left is the CPU
// that the program, the library and the adapter themselves cost.
//
// Runs itself again with the fixture preloaded, and hands the fixture its
// clock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "fixture/preloaded.h"
#include "link/device.h"
#include "link/port.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"
#include "machine/hw/parport_lib.h"
#include "machine/hw/real_ports.h"
#include "machine/sim/adapter.h"
#include "machine/ticks.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

// The one clock of the process, which the fixture's adapter keeps too: real
// time, or virtual time for the benchmarks that ask for it. It never goes
// back when it changes over.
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

BenchClock& bench_clock()
{
    static BenchClock clock;
    return clock;
}

class AccessCounter final : public PortObserver {
public:
    void on_port(bool, uint16_t, uint8_t) override { ++count; }
    uint64_t count = 0;
};

enum class Time { real, virtual_time };

// LPT1 on the fixture's port through the library (`real`), or on the
// program's own simulated adapter.
struct Bench {
    Bench(bool real, Time time) : time_set(time), adapter(bench_clock(), SimSettings{}, true)
    {
        vm.ports.set_enabled(false);
        vm.machine.clock = &bench_clock();
        vm.machine.ports.add_observer(&counter);
        PortDevice* device = &adapter;
        if (real) {
            OpenedNamed opened = ports.open_named("parport0");
            if (opened)
                device = opened->device;
            else
                error = opened.error();
        }
        vm.attach(1, 0x378, device);
        select_port(1);
    }
    ~Bench() { vm.machine.ports.remove_observer(&counter); }
    bool ok() const { return error.empty(); }

    struct TimeSet {
        explicit TimeSet(Time t) { bench_clock().set_virtual(t == Time::virtual_time); }
        ~TimeSet() { bench_clock().set_virtual(false); }
    } time_set;
    VirtualMachine vm;
    AccessCounter counter;
    SimAdapter adapter;
    RealPorts ports{system_parport_lib()};
    std::string error;   // why the fixture's port could not be opened
};

void register_read(benchmark::State& state, bool real, Time time)
{
    Bench bench(real, time);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    int value = 0;
    for (auto _ : state) {
        value = rd_part(reg_temp);
        send_5206(slot_reset);
        benchmark::DoNotOptimize(value);
    }
    if (value == 0)
        state.SkipWithError("the part did not answer");
    state.counters["accesses/read"] =
        benchmark::Counter(static_cast<double>(bench.counter.count), benchmark::Counter::kAvgIterations);
}

void status_read(benchmark::State& state, bool real)
{
    Bench bench(real, Time::real);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(inportb(0x379));
}

void slot(benchmark::State& state, bool real, int kind)
{
    Bench bench(real, Time::real);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(send_5206(kind));
    state.counters["accesses/slot"] =
        benchmark::Counter(static_cast<double>(bench.counter.count), benchmark::Counter::kAvgIterations);
}

void BM_ResetSlotSimulatedBench(benchmark::State& state) { slot(state, false, slot_reset); }
void BM_ResetSlotRealLibrary(benchmark::State& state) { slot(state, true, slot_reset); }
void BM_ReadSlotSimulatedBench(benchmark::State& state) { slot(state, false, slot_read); }
void BM_ReadSlotRealLibrary(benchmark::State& state) { slot(state, true, slot_read); }
BENCHMARK(BM_ResetSlotSimulatedBench);
BENCHMARK(BM_ResetSlotRealLibrary);
BENCHMARK(BM_ReadSlotSimulatedBench);
BENCHMARK(BM_ReadSlotRealLibrary);

void BM_RegisterReadSimulatedBench(benchmark::State& state) { register_read(state, false, Time::real); }
void BM_RegisterReadRealLibrary(benchmark::State& state) { register_read(state, true, Time::real); }
void BM_RegisterReadSimulatedBenchVirtualTime(benchmark::State& state)
{
    register_read(state, false, Time::virtual_time);
}
void BM_RegisterReadRealLibraryVirtualTime(benchmark::State& state) { register_read(state, true, Time::virtual_time); }
void BM_StatusReadSimulatedBench(benchmark::State& state) { status_read(state, false); }
void BM_StatusReadRealLibrary(benchmark::State& state) { status_read(state, true); }
BENCHMARK(BM_RegisterReadSimulatedBench);
BENCHMARK(BM_RegisterReadRealLibrary);
BENCHMARK(BM_RegisterReadSimulatedBenchVirtualTime);
BENCHMARK(BM_RegisterReadRealLibraryVirtualTime);
BENCHMARK(BM_StatusReadSimulatedBench);
BENCHMARK(BM_StatusReadRealLibrary);

}  // namespace
}  // namespace qv

int main(int argc, char** argv)
{
    qv::fixture::run_preloaded_with_clock(argv, QV7734_PARPORT_FIXTURE, qv::bench_clock());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
