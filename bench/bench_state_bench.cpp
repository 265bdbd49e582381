// What keeping the simulated bench in a file costs: one save (written,
// synced, renamed), taking a bench up at the start of a run (lock, read,
// parse, an hour of conversions caught up), and the look for a change at
// every port access, against the same register read with no file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/startup.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/sim/adapter.h"
#include "machine/sim/bench_state.h"
#include "machine/sim/state_file.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

constexpr int64_t t0_ms = 1'798'101'631'123;

// A private directory for the file, removed at the end.
struct StateDir {
    StateDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv7734-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir = pattern;
        path = (dir / "bench.state").string();
    }
    ~StateDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    std::string path;
};

struct KeptLink {
    explicit KeptLink(const std::string& path) : adapter(vm.clock, SimSettings{}, true)
    {
        vm.ports.set_enabled(false);
        auto opened = BenchState::open(path.c_str(), {&adapter, nullptr, nullptr}, vm.clock, [] { return t0_ms; });
        if (!opened)
            std::abort();
        state = std::move(*opened);
        vm.attach(1, 0x378, &adapter);
        link().p_addr = 1;
        link().OUT = 0x378;
        link().IN = 0x379;
        link().IN_OUT = 0x37A;
    }
    VirtualMachine vm;
    SimAdapter adapter;
    std::unique_ptr<BenchState> state;
};

void BM_SaveBenchState(benchmark::State& state)
{
    StateDir dir;
    KeptLink link(dir.path);
    if (!link.state) {
        state.SkipWithError("cannot open the state file");
        return;
    }
    for (auto _ : state)
        link.state->save();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveBenchState)->UseRealTime();

// A part left converting continuously an hour or more ago: the start of
// a run has the most to catch up.
void BM_TakeUpBenchAfterAnHour(benchmark::State& state)
{
    StateDir dir;
    BenchRecords records;
    PartRecord r;
    r.saved_at_ms = t0_ms;
    r.converting = r.continuous = true;
    r.ambient_c = 30;
    records.lpt[0] = r;
    std::ofstream(dir.path) << format_bench_state(records);
    for (auto _ : state) {
        VirtualMachine vm;
        SimAdapter adapter(vm.clock, SimSettings{}, true);
        auto kept = BenchState::open(dir.path.c_str(), {&adapter, nullptr, nullptr}, vm.clock,
                                     [] { return t0_ms + 2 * 3'600'000; });
        if (!kept) {
            state.SkipWithError(kept.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(adapter.part().state().temp);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeUpBenchAfterAnHour)->UseRealTime();

// A register read with the file watching every port access.
void BM_RegisterReadKept(benchmark::State& state)
{
    StateDir dir;
    KeptLink link(dir.path);
    if (!link.state) {
        state.SkipWithError("cannot open the state file");
        return;
    }
    link.state->install(link.vm.machine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rd_part(reg_temp));
        send_5206(slot_reset);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterReadKept);

}  // namespace
}  // namespace qv
