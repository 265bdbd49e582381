// What the bus trace costs: the time of one slot against the simulated
// adapter and part, untraced and traced to a file.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "control/startup.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/sim/adapter.h"
#include "machine/trace/bus_trace.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

struct Bench {
    VirtualMachine vm;
    SimAdapter adapter{vm.clock, SimSettings{}, true};
    std::string path;
    std::unique_ptr<BusTrace> trace;

    explicit Bench(bool traced)
    {
        vm.ports.set_enabled(false);  // the test recorder would dominate
        vm.attach(1, 0x378, &adapter);
        vm.clock.advance(2'000'000);
        link().p_addr = 1;
        link().OUT = 0x378;
        link().IN = 0x379;
        link().IN_OUT = 0x37A;
        if (!traced)
            return;
        char name[] = "/tmp/qv7734-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path = name;
        auto opened = BusTrace::open(path.c_str());
        if (!opened)
            std::abort();
        trace = std::move(*opened);
        trace->attach(vm.machine, {true, false, false});
        adapter.set_observer(trace->part(1));
    }
    // Bytes of trace written so far, buffered ones included.
    double bytes()
    {
        if (!trace)
            return 0;
        trace->flush();
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
    }
    ~Bench()
    {
        adapter.set_observer(nullptr);
        trace.reset();
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

// One read slot of a register read under way.
void BM_TraceReadSlot(benchmark::State& state)
{
    Bench b(state.range(0) != 0);
    write_com(0xA1);
    double before = b.bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(send_5206(slot_read));
    state.counters["bytes/slot"] = benchmark::Counter(b.bytes() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceReadSlot)->ArgName("traced")->Arg(0)->Arg(1);

// A whole register read and its closing reset: 18 slots.
void BM_TraceRegisterRead(benchmark::State& state)
{
    Bench b(state.range(0) != 0);
    double before = b.bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rd_part(0));
        send_5206(slot_reset);
    }
    double slots = static_cast<double>(state.iterations()) * 18;
    state.counters["time/slot"] = benchmark::Counter(slots, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes/slot"] = benchmark::Counter((b.bytes() - before) / slots);
}
BENCHMARK(BM_TraceRegisterRead)->ArgName("traced")->Arg(0)->Arg(1);

}  // namespace
}  // namespace qv
