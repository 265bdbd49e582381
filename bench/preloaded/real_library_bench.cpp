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

#include "bench/preloaded/preloaded_bench.h"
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

using bench::AccessCounter;
using bench::bench_clock;
using bench::per_iteration;
using bench::read_registers;
using bench::Time;
using bench::TimeSet;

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

    TimeSet time_set;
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
    read_registers(state, bench.counter);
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
    state.counters["accesses/slot"] = per_iteration(bench.counter.count);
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
    qv::fixture::run_preloaded_with_clock(argv, QV7734_PARPORT_FIXTURE, qv::bench::bench_clock());
    return qv::bench::run_benchmarks(argc, argv);
}
