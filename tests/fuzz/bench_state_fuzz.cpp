// The text of a bench state file, which anyone may have edited: whatever
// it holds, parsing gives records within their ranges that write back as
// the same records, or a one-line error; and a part restored from them,
// after any gap, still answers the link check.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/startup.h"
#include "link/device.h"
#include "machine/sim/adapter.h"
#include "machine/sim/state_file.h"
#include "machine/virtual/virtual_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const qv::Result<qv::BenchRecords> r = qv::parse_bench_state(text);
    if (!r.ok()) {
        if (r.error().empty() || r.error().find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    const qv::Result<qv::BenchRecords> again = qv::parse_bench_state(qv::format_bench_state(*r));
    if (!again.ok() || !(*again == *r))
        std::abort();

    for (const auto& record : r->lpt) {
        if (!record)
            continue;
        qv::VirtualMachine vm;
        vm.ports.set_enabled(false);
        qv::SimAdapter adapter(vm.clock, qv::SimSettings{}, true);
        // The gap from the first bytes, up to the longest a part is run through.
        const uint64_t gap_us = size > 0 ? uint64_t{data[0]} * 20'000'000 : 0;
        adapter.part().restore(*record, vm.clock.now_us(), gap_us, true);
        vm.attach(1, 0x378, &adapter);
        qv::link().OUT = 0x378;
        qv::link().IN = 0x379;
        qv::link().IN_OUT = 0x37A;
        if (qv::check_port() != 1)
            std::abort();
    }
    return 0;
}
