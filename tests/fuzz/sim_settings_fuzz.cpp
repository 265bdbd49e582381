// The texts a user hands the simulated bench: QV7734_SIM and the control
// pipe's lines. Whatever they hold, parsing gives settings within their
// ranges or a one-line error, and a command never breaks the bench.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/port.h"
#include "link/device.h"
#include "machine/sim/adapter.h"
#include "machine/sim/control_pipe.h"
#include "machine/sim/settings.h"
#include "machine/virtual/virtual_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const qv::Result<qv::SimSettings> r = qv::parse_sim_settings(text.c_str());
    if (r) {
        const qv::SimSettings& s = *r;
        if (!std::isfinite(s.temp) || s.th < -55 || s.th > 125 || s.tl < -55 || s.tl > 125 || s.noise < 0 ||
            s.noise > 1)
            std::abort();
    } else if (r.error().find('\n') != std::string::npos) {
        std::abort();
    }

    qv::VirtualMachine vm;
    vm.ports.set_enabled(false);
    qv::SimAdapter adapter(vm.clock, r ? *r : qv::SimSettings{}, true);
    vm.attach(1, 0x378, &adapter);
    qv::link().OUT = 0x378;
    qv::link().IN = 0x379;
    qv::link().IN_OUT = 0x37A;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            qv::run_control_command(std::string_view(text).substr(start, i - start), adapter);
            start = i + 1;
        }
    }
    adapter.set_stuck(qv::SimAdapter::Stuck::off);
    adapter.set_noise(0);
    adapter.insert_part();
    if (qv::check_port() != 1)
        std::abort();
    return 0;
}
