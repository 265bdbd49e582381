// The nearest figure to real hardware that a machine without a parallel
// port gives: a register read through the program's real-port backend and
// the real libieee1284, down to the ppdev calls, which the fixture answers
// from its simulated adapter; next to it the same read on the program's own
// simulated bench. Both adapters keep real time, so a read busy-waits
// through the adapter's slots as it would on hardware, and the difference
// between the two is what the library and the backend add.
//
// Runs itself again with the fixture preloaded.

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

class SteadyClock final : public Clock {
public:
    uint64_t now_us() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
    uint32_t ticks() override { return static_cast<uint32_t>(ticks_in_us(now_us()) % ticks_per_day); }
    void sleep_until(uint64_t) override {}
};

class AccessCounter final : public PortObserver {
public:
    void on_port(bool, uint16_t, uint8_t) override { ++count; }
    uint64_t count = 0;
};

// LPT1 on the fixture's port through the library (`real`), or on the
// program's own simulated adapter, under real time.
struct Bench {
    explicit Bench(bool real) : adapter(clock, SimSettings{}, true)
    {
        vm.ports.set_enabled(false);
        vm.machine.clock = &clock;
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

    SteadyClock clock;
    VirtualMachine vm;
    AccessCounter counter;
    SimAdapter adapter;
    RealPorts ports{system_parport_lib()};
    std::string error;   // why the fixture's port could not be opened
};

void register_read(benchmark::State& state, bool real)
{
    Bench bench(real);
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
    Bench bench(real);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(inportb(0x379));
}

void slot(benchmark::State& state, bool real, int kind)
{
    Bench bench(real);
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

void BM_RegisterReadSimulatedBench(benchmark::State& state) { register_read(state, false); }
void BM_RegisterReadRealLibrary(benchmark::State& state) { register_read(state, true); }
void BM_StatusReadSimulatedBench(benchmark::State& state) { status_read(state, false); }
void BM_StatusReadRealLibrary(benchmark::State& state) { status_read(state, true); }
BENCHMARK(BM_RegisterReadSimulatedBench);
BENCHMARK(BM_RegisterReadRealLibrary);
BENCHMARK(BM_StatusReadSimulatedBench);
BENCHMARK(BM_StatusReadRealLibrary);

}  // namespace
}  // namespace qv

int main(int argc, char** argv)
{
    qv::fixture::run_preloaded(argv, QV7734_PARPORT_FIXTURE);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
