// A register read through the software adapter on three GPIO lines and the
// real libgpiod, down to the line-handle calls, which the GPIO fixture
// answers from its simulated part; next to it the same read on the
// program's own simulated bench.
//
// In real time the program busy-waits through each slot as on hardware, so
// the CPU of a read is about its length: the slot times, plus what the
// engine, the library and the line calls add. In virtual time, which moves
// only as the link reads the tick count, nothing waits, and what is left is
// the CPU of the program, the engine, libgpiod and the fixture's calls. The fixture's calls
// cost a function call where the kernel's cost a system call and a register
// access each (about 1 us on a single-board computer); `line sets/read` and
// `dq reads/read` say how many a read makes.
//
// Runs itself again with the fixture preloaded.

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
#include "machine/gpio/gpio_adapter.h"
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

// The wires of the part counted on their way to the lines.
class CountedWires final : public PartWires {
public:
    explicit CountedWires(PartWires& wires) : wires_(wires) {}
    void drive(uint64_t t, bool rst, bool clk, bool dq) override
    {
        // The lines set only change: one line-handle call each.
        sets += (rst != rst_) + (clk != clk_) + (dq != dq_);
        rst_ = rst;
        clk_ = clk;
        dq_ = dq;
        wires_.drive(t, rst, clk, dq);
    }
    bool dq(uint64_t t) override
    {
        ++reads;
        return wires_.dq(t);
    }
    bool real_time() const override { return wires_.real_time(); }
    uint64_t sets = 0, reads = 0;

private:
    PartWires& wires_;
    bool rst_ = false, clk_ = true, dq_ = true;   // as the lines were requested
};

struct Bench {
    Bench(bool gpio, Time time) : time_set(time), adapter(bench_clock(), SimSettings{}, true)
    {
        vm.ports.set_enabled(false);
        vm.machine.clock = &bench_clock();
        vm.machine.ports.add_observer(&counter);
        PortDevice* device = &adapter;
        if (gpio) {
            Result<std::unique_ptr<GpioLines>> opened = GpioLines::open(GpioWiring{"gpiochip0", 17, 27, 22});
            if (opened) {
                lines = std::move(*opened);
                counted = std::make_unique<CountedWires>(*lines);
                engine = std::make_unique<SlotEngine>(bench_clock(), *counted);
                device = engine.get();
            } else {
                error = opened.error();
            }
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
    std::unique_ptr<GpioLines> lines;
    std::unique_ptr<CountedWires> counted;
    std::unique_ptr<SlotEngine> engine;
    std::string error;
};

void register_read(benchmark::State& state, bool gpio, Time time)
{
    Bench bench(gpio, time);
    if (!bench.ok()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    read_registers(state, bench.counter);
    if (bench.counted) {
        state.counters["line sets/read"] = per_iteration(bench.counted->sets);
        state.counters["dq reads/read"] = per_iteration(bench.counted->reads);
    }
}

void BM_RegisterReadSimulatedBench(benchmark::State& state) { register_read(state, false, Time::real); }
void BM_RegisterReadGpioLines(benchmark::State& state) { register_read(state, true, Time::real); }
void BM_RegisterReadSimulatedBenchVirtualTime(benchmark::State& state)
{
    register_read(state, false, Time::virtual_time);
}
void BM_RegisterReadGpioLinesVirtualTime(benchmark::State& state) { register_read(state, true, Time::virtual_time); }
BENCHMARK(BM_RegisterReadSimulatedBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterReadGpioLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterReadSimulatedBenchVirtualTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterReadGpioLinesVirtualTime)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

int main(int argc, char** argv)
{
    qv::fixture::run_preloaded(argv, QV7734_GPIO_FIXTURE);
    return qv::bench::run_benchmarks(argc, argv);
}
