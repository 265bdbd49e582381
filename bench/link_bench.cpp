// What the link costs through the simulated adapter and part, under the
// virtual clock (which never sleeps), so that only the program's and the
// simulation's own work is measured: slots per second, port accesses and
// CPU time per register read.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

#include "control/startup.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/host/real_clock.h"
#include "machine/sim/adapter.h"
#include "machine/ticks.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

class AccessCounter final : public PortObserver {
public:
    void on_port(bool, uint16_t, uint8_t) override { ++count; }
    uint64_t count = 0;
};

struct SimLink {
    SimLink() : adapter(vm.clock, SimSettings{}, true)
    {
        vm.ports.set_enabled(false);   // the recorder would only grow
        vm.machine.ports.add_observer(&counter);
        vm.attach(1, 0x378, &adapter);
        link().p_addr = 1;
        link().OUT = 0x378;
        link().IN = 0x379;
        link().IN_OUT = 0x37A;
    }
    ~SimLink() { vm.machine.ports.remove_observer(&counter); }

    VirtualMachine vm;
    SimAdapter adapter;
    AccessCounter counter;
};

void BM_ReadSlot(benchmark::State& state)
{
    SimLink link;
    for (auto _ : state)
        benchmark::DoNotOptimize(send_5206(slot_read));
    state.SetItemsProcessed(state.iterations());
    state.counters["accesses/slot"] =
        benchmark::Counter(static_cast<double>(link.counter.count), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadSlot);

void BM_ResetSlot(benchmark::State& state)
{
    SimLink link;
    for (auto _ : state)
        benchmark::DoNotOptimize(send_5206(slot_reset));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResetSlot);

// A register read as the polling loop makes it: reset, opcode, 8 bits, closing reset.
void BM_RegisterRead(benchmark::State& state)
{
    SimLink link;
    const int selector = static_cast<int>(state.range(0));
    int value = 0;
    for (auto _ : state) {
        value = rd_part(selector);
        send_5206(slot_reset);
        benchmark::DoNotOptimize(value);
    }
    if (value == 0)
        state.SkipWithError("the simulated part did not answer");
    state.SetItemsProcessed(state.iterations());
    state.counters["accesses/read"] =
        benchmark::Counter(static_cast<double>(link.counter.count), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RegisterRead)->Arg(reg_temp)->Arg(reg_config);

void BM_CheckPort(benchmark::State& state)
{
    SimLink link;
    for (auto _ : state)
        if (!check_port())
            state.SkipWithError("link check failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckPort);

// While conversions run continuously the part has work of its own.
void BM_RegisterReadWhileConverting(benchmark::State& state)
{
    SimLink link;
    write_com(op_start);
    send_5206(slot_reset);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rd_part(reg_temp));
        send_5206(slot_reset);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterReadWhileConverting);

// Under real time the program busy-waits while the adapter works, so a
// register read costs the adapter's slot times in CPU: this is the figure
// that sets the program's load while it polls.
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

void BM_RegisterReadRealTime(benchmark::State& state)
{
    SteadyClock clock;
    SimLink link;
    SimAdapter adapter(clock, SimSettings{}, true);
    link.vm.machine.clock = &clock;
    link.vm.attach(1, 0x378, &adapter);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rd_part(reg_temp));
        send_5206(slot_reset);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterReadRealTime)->UseRealTime();

double cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// A link check that fails, in real time on the host's clock: four resets
// that nothing answers, each waited out to its deadline, on a port with
// nothing attached (0: the line stays high) or an adapter with an empty
// socket (1: it stays low). The CPU it takes (getrusage) is what a missing
// part costs every other program on the machine.
void BM_FailedLinkCheckRealTime(benchmark::State& state)
{
    SimLink link;
    RealClock clock(link.vm.machine.waits);
    SimAdapter empty(clock, SimSettings{}, false);
    link.vm.machine.clock = &clock;
    link.vm.attach(1, 0x378, state.range(0) ? &empty : nullptr);
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpu_ms();
        benchmark::DoNotOptimize(check_port());
        cpu += cpu_ms() - before;
    }
    state.counters["cpu_ms/check"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FailedLinkCheckRealTime)->Arg(0)->Arg(1)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
