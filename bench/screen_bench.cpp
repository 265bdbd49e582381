// What drawing costs: the whole fixed screen, one redisplay of each value,
// and one cursor move, all into the console model.

#include <benchmark/benchmark.h>

#include "control/startup.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "screen/navigation.h"

namespace qv {
namespace {

void BM_SetUpScreen(benchmark::State& state)
{
    VirtualMachine vm;
    for (auto _ : state) {
        set_up_screen();
        benchmark::DoNotOptimize(vm.console().cells().data());
    }
}
BENCHMARK(BM_SetUpScreen);

// One pass of the polling loop's first read cycle: every display redrawn.
void BM_AllDisplays(benchmark::State& state)
{
    VirtualMachine vm;
    link().p_addr = 1;
    set_up_screen();
    int t = 0;
    for (auto _ : state) {
        thermometer(t & 0xFF);
        configuration(t & 0xFF);
        thermostat(0, (t + 5) & 0xFF);
        thermostat(1, (t + 9) & 0xFF);
        draw_cursor(25, 1);
        ++t;
        benchmark::DoNotOptimize(vm.console().cells().data());
    }
}
BENCHMARK(BM_AllDisplays);

void BM_MoveCursor(benchmark::State& state)
{
    VirtualMachine vm;
    set_up_screen();
    int place = 25;
    for (auto _ : state) {
        vm.keys.push({80});  // down, round the START column
        place = move_cursor(place);
    }
    benchmark::DoNotOptimize(place);
}
BENCHMARK(BM_MoveCursor);

}  // namespace
}  // namespace qv
