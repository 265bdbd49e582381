// A day of virtual time: the program polls a simulated part across
// midnight while the part is pulled out and put back now and then. The
// loop must never hang, every pass must end within its bound, and the
// heap must not grow.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>

#include "control/startup.h"
#include "machine/sim/adapter.h"
#include "machine/ticks.h"
#include "machine/virtual/virtual_machine.h"
#include "support/highlight.h"
#include "support/run_main.h"

namespace qv {
namespace {

constexpr uint64_t hour_us = 3'600'000'000;
constexpr uint64_t day_us = 24 * hour_us;
constexpr uint64_t removal_every_us = 37 * 60'000'000ull;

size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

TEST(Soak, ADayAcrossMidnightWithThePartPulledNowAndThen)
{
    VirtualMachine vm;
    vm.ports.set_enabled(false);  // a day of accesses would not fit in memory
    vm.clock.set_ticks(static_cast<uint32_t>(ticks_in_us(23 * hour_us)));  // 23:00
    SimSettings s;
    s.drift = true;
    SimAdapter adapter(vm.clock, s, true);
    vm.attach(1, 0x378, &adapter);

    uint64_t last_poll = 0, longest_pass = 0, next_removal = removal_every_us;
    int removals = 0, prompts = 0, passes = 0;
    uint32_t lowest_tick = ticks_per_day, last_tick = 0;
    bool midnight_seen = false;
    size_t heap_at_hour = 0;

    vm.keys.on_poll = [&] {
        uint64_t now = vm.clock.now_us();
        if (passes++ > 0)
            longest_pass = std::max(longest_pass, now - last_poll);
        last_poll = now;
        uint32_t tick = vm.clock.ticks();
        midnight_seen = midnight_seen || tick < last_tick;
        last_tick = tick;
        lowest_tick = std::min(lowest_tick, tick);
        if (heap_at_hour == 0 && now >= hour_us)
            heap_at_hour = heap_in_use();
        if (now >= next_removal) {
            adapter.remove_part();
            ++removals;
            next_removal += removal_every_us;
        }
        if (now >= day_us)
            vm.keys.type("\x1b");
    };
    // The link-loss prompt: put the part back and carry on.
    vm.keys.on_empty = [&] {
        ++prompts;
        adapter.insert_part();
        vm.keys.type("c");
        last_poll = vm.clock.now_us();  // time at the prompt is the user's
    };

    ASSERT_EQ(test::run_main(), 0);

    EXPECT_GE(vm.clock.now_us(), day_us);
    EXPECT_TRUE(midnight_seen);
    EXPECT_GT(removals, 30);
    EXPECT_EQ(prompts, removals);
    // One link check and one read: at worst a failed check (its 22 slots
    // running to their deadlines) and a read of two registers.
    EXPECT_LT(longest_pass, 3'000'000u);
    EXPECT_GT(passes, 800'000);
    EXPECT_EQ(heap_in_use(), heap_at_hour);
}

}  // namespace
}  // namespace qv
