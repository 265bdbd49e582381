// Arbitrary key streams through the whole program against the simulated
// part: the dispatch, the entry field and the prompts. After every key the
// main screen must show exactly one highlighted operation cell.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/polling.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "support/highlight.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VirtualMachine vm;
    vm.ports.set_enabled(false);
    SimSettings settings;
    SimAdapter adapter(vm.clock, settings, true);
    vm.attach(1, 0x378, &adapter);

    size_t next = 0;
    auto feed = [&] {
        if (next < size)
            vm.keys.push({data[next++]});
    };
    // One key per pass of the polling loop, so reads come between keys; a
    // prompt or the entry field takes the next key as soon as it waits.
    vm.keys.on_poll = [&] {
        std::string fault = test::check_single_highlight(vm.console());
        if (!fault.empty()) {
            std::fprintf(stderr, "after key %zu: %s\n", next, fault.c_str());
            std::abort();
        }
        if (vm.keys.empty()) {
            if (next < size)
                feed();
            else
                vm.keys.type("\x1b");
        }
    };
    vm.keys.on_empty = feed;

    char name[] = "qv7734";
    char one[] = "1";
    char* argv[] = {name, one, nullptr};
    try {
        qv::run_polling_loop(2, argv);
    } catch (const KeysExhausted&) {
        // The stream ended inside a prompt or the entry field.
    }
    return 0;
}
