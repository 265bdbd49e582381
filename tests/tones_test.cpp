/*
 * Runs each beep routine on a fresh virtual machine and checks, in virtual time, the tone recorded
 * and the moment of return.
 */
#include <gtest/gtest.h>

#include "machine/tones.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

TEST(Tones, EachToneStopsBeforeItsRoutineReturns)
{
    struct Case {
        const char* name;
        void (*beep)();
        unsigned hz;
        uint64_t duration_us;
    };
    for (const Case& c : {Case{"beep_good", beep_good, 1000, 10'000}, Case{"beep_bad", beep_bad, 100, 100'000}}) {
        SCOPED_TRACE(c.name);
        VirtualMachine vm;
        vm.clock.advance(5'000);

        c.beep();

        // The clock starts at 5,000 us, so beep_good must sound from there and return at 15,000.
        EXPECT_EQ(vm.tones.tones(), (std::vector<ToneEvent>{{c.hz, 5'000, c.duration_us}}));
        EXPECT_FALSE(vm.tones.sounding());
        EXPECT_EQ(vm.clock.now_us(), 5'000 + c.duration_us) << "returns as the tone ends";
    }
}

}  // namespace
}  // namespace qv
