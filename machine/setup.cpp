/*
 * Turns the QV7734_PORTS setting into three port slots and puts them on a machine's port bus.
 * configure parses the setting and fills the slots, either with this machine's real ports or entry
 * by entry; install then attaches them, so it must come after a configure that succeeded. The
 * floating ports live inside Impl and the bus gets plain pointers to them, so the Bench must
 * outlive the machine's use of its ports.
 */
#include "machine/setup.h"

#include <algorithm>
#include <variant>

#include "machine/config.h"
#include "machine/hw/real_ports.h"

namespace qv {

struct Bench::Impl {
    struct Port {
        uint16_t base = 0;
        PortDevice* device = nullptr;
        bool real = false;
    };
    std::array<Port, 3> lpt{};
    std::array<FloatingPort, 3> floating{};
    bool uses_real_ports = false;
};

Bench::Bench() : impl_(std::make_unique<Impl>()) {}

Bench::~Bench()
{
    close();
}

namespace {

// A simulated port takes its classic address unless a real port already
// has it; then the first classic address no real port uses.
uint16_t simulated_base(int index, const std::array<uint16_t, 3>& real_bases)
{
    // With a real port at 0x278 as LPT1, a simulated LPT2 finds its own 0x278 taken and gets
    // 0x378, the first classic address still free.
    auto taken = [&](uint16_t b) { return std::find(real_bases.begin(), real_bases.end(), b) != real_bases.end(); };
    if (!taken(classic_lpt_bases[index]))
        return classic_lpt_bases[index];
    for (uint16_t b : classic_lpt_bases)
        if (!taken(b))
            return b;
    return static_cast<uint16_t>(0x3E0 + 4 * index);
}

}  // namespace

std::optional<std::string> Bench::configure(const Getenv& getenv, Clock& clock)
{
    (void)clock;
    auto parsed = parse_ports(getenv("QV7734_PORTS"));
    if (auto* error = std::get_if<std::string>(&parsed))
        return *error;
    const PortsConfig& ports = std::get<PortsConfig>(parsed);

    Impl& s = *impl_;
    if (ports.all_hw) {
        OpenedPorts opened = real_ports().open_machine_ports();
        if (!opened.error.empty())
            return "qv7734: " + opened.error;
        for (int i = 0; i < 3; ++i)
            s.lpt[i] = {opened.lpt[i].base, opened.lpt[i].device, opened.lpt[i].device != nullptr};
        s.uses_real_ports = true;
        return std::nullopt;
    }

    // Real ports are opened in a pass of their own because their addresses are fixed: the second
    // pass has to know all of them, even that of a later LPT, before it places a simulated port.
    std::array<uint16_t, 3> real_bases{};
    for (int i = 0; i < 3; ++i) {
        const PortEntry& e = ports.lpt[i];
        if (e.kind != PortKind::hw)
            continue;
        OpenedNamed opened = real_ports().open_named(e.hw_name);
        if (!opened.error.empty())
            return "qv7734: " + opened.error;
        s.lpt[i] = {opened.port.base, opened.port.device, true};
        real_bases[i] = opened.port.base;
        s.uses_real_ports = true;
    }
    for (int i = 0; i < 3; ++i) {
        const PortEntry& e = ports.lpt[i];
        switch (e.kind) {
        case PortKind::none:
        case PortKind::hw:
            break;
        case PortKind::empty:
        case PortKind::adapter:
        case PortKind::sim:
            s.lpt[i] = {simulated_base(i, real_bases), &s.floating[i], false};
            break;
        }
    }
    return std::nullopt;
}

void Bench::install(Machine& m)
{
    for (int i = 0; i < 3; ++i)
        m.ports.attach(i + 1, impl_->lpt[i].base, impl_->lpt[i].device);
    if (impl_->uses_real_ports)
        m.ports.set_selection_hook([](int lpt) { real_ports().select(lpt); });
}

void Bench::close()
{
    if (impl_ && impl_->uses_real_ports)
        real_ports().release_all();
}

}  // namespace qv
