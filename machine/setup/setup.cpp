/*
 * Builds the bench that the environment variables describe, connects it to a machine and takes it
 * down again. The calls go in the order configure, open_outputs, install, close: configure fills
 * the three port slots and loads the kept bench state, open_outputs opens the control pipe and the
 * trace using the clock configure stored, and install hands whatever exists to the machine.
 * Failures come back as a Status or Error with one line of text. Impl owns the simulated and GPIO
 * devices while the port bus holds plain pointers to them, so the Bench must outlive the machine's
 * use of its ports.
 */
#include "machine/setup/setup.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "machine/config.h"
#include "machine/gpio/gpio_adapter.h"
#include "machine/hw/real_ports.h"
#include "machine/sim/adapter.h"
#include "machine/sim/bench_state.h"
#include "machine/sim/control_pipe.h"
#include "machine/sim/settings.h"
#include "machine/text.h"
#include "machine/trace/bus_trace.h"

namespace qv {

struct Bench::Impl {
    struct Port {
        uint16_t base = 0;
        // Borrowed: it points into floating, adapters or gpio below, or to a device that belongs
        // to the real ports.
        PortDevice* device = nullptr;
        PortKind kind = PortKind::none;
        std::string hw_name;   // hw: the library's name
        GpioWiring gpio{};     // gpio: the lines
    };
    std::array<Port, 3> lpt{};
    std::array<FloatingPort, 3> floating{};
    std::array<std::unique_ptr<SimAdapter>, 3> adapters{};
    std::array<std::unique_ptr<GpioAdapter>, 3> gpio{};
    std::unique_ptr<BusTrace> trace;
    std::unique_ptr<ControlPipe> control;
    std::unique_ptr<BenchState> state;
    BenchState::WallClock wall = &BenchState::real_wall_ms;
    bool uses_real_ports = false;
    Clock* clock = nullptr;  // the one configure was given
};

Bench::Bench() : impl_(std::make_unique<Impl>()) {}

Bench::~Bench()
{
    // Only a close the caller asks for can report what was not written out.
    static_cast<void>(close());
}

namespace {

// A simulated port takes its classic address unless another port already
// has it (a real port, or a simulated one moved aside for it); then the
// first classic address no port uses. Two ports on one address would be
// one port to the link.
uint16_t simulated_base(int index, const std::array<uint16_t, 3>& bases)
{
    // With a real LPT3 at 0x378, a simulated LPT1 moves to 0x278; a simulated LPT2 then finds both
    // 0x278 and 0x378 taken and gets 0x3BC. This works only if the caller records each address in
    // bases before placing the next port.
    auto taken = [&](uint16_t b) { return std::find(bases.begin(), bases.end(), b) != bases.end(); };
    if (!taken(classic_lpt_bases[index]))
        return classic_lpt_bases[index];
    for (uint16_t b : classic_lpt_bases)
        if (!taken(b))
            return b;
    return static_cast<uint16_t>(0x3E0 + 4 * index);
}

// One file named twice would be two writers of it: the trace would
// overwrite the kept bench, the bench's save would replace the pipe.
Status names_apart(const Bench::Getenv& getenv)
{
    const std::vector<NamedFile> files = bench_files(getenv);
    for (size_t j = 0; j < files.size(); ++j) {
        // Only the trace and the pipe are checked, each against every other file. The state's own
        // three names differ by their suffix and are not compared with one another.
        if (files[j].what != BusTrace::variable && files[j].what != ControlPipe::variable)
            continue;
        for (size_t i = 0; i < files.size(); ++i)
            if (i != j && same_file(files[j].path, files[i].path))
                return Error{files[j].what + ": " + escaped(files[j].path) + ": the same file as " + files[i].what};
    }
    return {};
}

}  // namespace

std::vector<NamedFile> bench_files(const Bench::Getenv& getenv)
{
    std::vector<NamedFile> files;
    const auto named = [&](const char* variable) {
        const char* path = getenv(variable);
        // A variable set to an empty string counts as not set.
        return path && *path ? std::optional<std::string>(path) : std::nullopt;
    };
    if (const auto state = named(BenchState::variable)) {
        files.push_back({*state, BenchState::variable});
        // The lock and the temporary file are listed too, so with the state in "bench" a trace
        // named "bench.lock" is refused.
        files.push_back({*state + ".lock", std::string("the lock of ") + BenchState::variable});
        files.push_back({*state + ".tmp", std::string("the temporary file of ") + BenchState::variable});
    }
    if (const auto trace = named(BusTrace::variable))
        files.push_back({*trace, BusTrace::variable});
    if (const auto control = named(ControlPipe::variable))
        files.push_back({*control, ControlPipe::variable});
    return files;
}

Status Bench::configure(const Getenv& getenv, Clock& clock)
{
    // Comes first, so that a clash of names is refused before a port is opened or the state file
    // is touched.
    if (Status apart = names_apart(getenv); !apart)
        return apart;
    Result<PortsConfig> parsed = parse_ports(getenv("QV7734_PORTS"));
    if (!parsed)
        return Error{parsed.error()};
    const PortsConfig& ports = *parsed;
    // Parsed before the ports are looked at, so a bad QV7734_SIM is an error even when no port is
    // simulated.
    Result<SimSettings> sim = parse_sim_settings(getenv("QV7734_SIM"));
    if (!sim)
        return Error{sim.error()};

    Impl& s = *impl_;
    // Kept for open_outputs, so the clock must live on after this call.
    s.clock = &clock;

    // With real ports only there is no simulated adapter whose state could be kept, so the work
    // ends here. Slots without a device become PortKind::none.
    if (ports.all_hw) {
        OpenedPorts opened = real_ports().open_machine_ports();
        if (!opened)
            return Error{opened.error()};
        for (int i = 0; i < 3; ++i)
            s.lpt[i] = {(*opened)[i].base, (*opened)[i].device, (*opened)[i].device ? PortKind::hw : PortKind::none,
                        (*opened)[i].name, {}};
        s.uses_real_ports = true;
        return {};
    }

    std::array<uint16_t, 3> bases{};  // the real ports' first, then each simulated one's
    // Real ports go first, whatever their LPT number, because their addresses cannot move and the
    // simulated and GPIO ports must be placed around them.
    for (int i = 0; i < 3; ++i) {
        const PortEntry& e = ports.lpt[i];
        if (e.kind != PortKind::hw)
            continue;
        OpenedNamed opened = real_ports().open_named(e.hw_name);
        if (!opened)
            return Error{opened.error()};
        s.lpt[i] = {opened->base, opened->device, PortKind::hw, opened->name, {}};
        bases[i] = opened->base;
        s.uses_real_ports = true;
    }
    for (int i = 0; i < 3; ++i) {
        const PortEntry& e = ports.lpt[i];
        switch (e.kind) {
        case PortKind::none:
        case PortKind::hw:
            break;
        case PortKind::gpio: {
            Result<std::unique_ptr<GpioAdapter>> opened = GpioAdapter::open(e.gpio, clock);
            if (!opened) {
                // Nothing stays held after a refusal.
                for (auto& g : s.gpio)
                    g.reset();
                return Error{opened.error()};
            }
            s.gpio[i] = std::move(*opened);
            s.lpt[i] = {simulated_base(i, bases), s.gpio[i].get(), PortKind::gpio, {}, e.gpio};
            // Recorded at once, so that the next port placed keeps clear of this address.
            bases[i] = s.lpt[i].base;
            break;
        }
        case PortKind::empty:
            s.lpt[i] = {simulated_base(i, bases), &s.floating[i], PortKind::empty, {}, {}};
            bases[i] = s.lpt[i].base;
            break;
        case PortKind::adapter:
        case PortKind::sim:
            // Both kinds get the same adapter and settings; the last argument is true only for
            // PortKind::sim.
            s.adapters[i] = std::make_unique<SimAdapter>(clock, *sim, e.kind == PortKind::sim);
            s.lpt[i] = {simulated_base(i, bases), s.adapters[i].get(), e.kind, {}, {}};
            bases[i] = s.lpt[i].base;
            break;
        }
    }
    std::array<SimAdapter*, 3> adapters{};
    // The array keeps its LPT positions, with null where a port has no simulated adapter.
    for (int i = 0; i < 3; ++i)
        adapters[i] = s.adapters[i].get();
    // The state belongs to simulated adapters, so without one the file is not opened even when the
    // variable is set.
    if (const char* path = getenv(BenchState::variable); path && *path && (adapters[0] || adapters[1] || adapters[2])) {
        Result<std::unique_ptr<BenchState>> state = BenchState::open(path, adapters, clock, s.wall);
        if (!state)
            return Error{state.error()};
        s.state = std::move(*state);
    }
    // Only a check at this stage: a bad pipe name is refused here, and the pipe itself is opened
    // in open_outputs.
    if (const char* path = getenv(ControlPipe::variable); path && *path)
        if (Status checked = ControlPipe::check(path); !checked)
            return checked;
    return {};
}

Status Bench::open_outputs(const Getenv& getenv)
{
    Impl& s = *impl_;
    // The pipe needs the clock from configure; without an earlier configure it is not opened.
    if (const char* path = getenv(ControlPipe::variable); path && *path && s.clock) {
        Result<std::unique_ptr<ControlPipe>> control = ControlPipe::open(path, *s.clock);
        if (!control)
            return Error{control.error()};
        s.control = std::move(*control);
        for (auto& a : s.adapters)
            if (a)
                s.control->add_target(a.get());
    }
    const char* path = getenv(BusTrace::variable);
    if (!path || !*path)
        return {};
    Result<std::unique_ptr<BusTrace>> trace = BusTrace::open(path);
    if (!trace)
        return Error{trace.error()};
    impl_->trace = std::move(*trace);
    return {};
}

void Bench::set_wall_clock(std::function<int64_t()> wall)
{
    // Takes effect only when called before configure, which passes this clock on to
    // BenchState::open.
    impl_->wall = std::move(wall);
}

PortInfo Bench::port_info(int lpt) const
{
    if (lpt < 1 || lpt > 3)
        return {};
    const Impl::Port& p = impl_->lpt[static_cast<size_t>(lpt - 1)];
    // A slot with base 0 is reported as no port, as the port bus also treats it.
    if (p.kind == PortKind::none || p.base == 0)
        return {};
    // Room for the longest case, "0xFFFF" and its terminating zero, which is seven characters.
    char base[8];
    std::snprintf(base, sizeof base, "0x%03X", p.base);
    switch (p.kind) {
    case PortKind::gpio: {
        const std::string wiring = "gpio:" + p.gpio.chip + ":" + std::to_string(p.gpio.dq) + ":" +
                                   std::to_string(p.gpio.clk) + ":" + std::to_string(p.gpio.rst);
        return {"gpio", wiring, wiring};
    }
    case PortKind::hw:
        return {"hw", base, "/dev/" + p.hw_name};
    case PortKind::empty:
        return {"empty", base, base};
    case PortKind::adapter:
        return {"adapter", base, base};
    case PortKind::sim:
        return {"sim", base, base};
    case PortKind::none:
        break;
    }
    return {};
}

void Bench::install(Machine& m)
{
    // All three slots are attached, empty ones included, so whatever the machine had on a port
    // before is replaced.
    for (int i = 0; i < 3; ++i)
        m.ports.attach(i + 1, impl_->lpt[i].base, impl_->lpt[i].device);
    if (impl_->control)
        impl_->control->install(m);
    if (impl_->state)
        impl_->state->install(m);
    // The hook is a plain function pointer, so the lambda captures nothing and reaches the
    // process-wide real ports instead. It lets them claim the port in use and release the others.
    if (impl_->uses_real_ports)
        m.ports.set_selection_hook([](const PortDevice* device) { real_ports().select(device); });
    if (BusTrace* trace = impl_->trace.get()) {
        std::array<bool, 3> parts{};
        // Only simulated adapters and GPIO adapters report to the trace as parts; real and empty
        // ports are marked false and get no observer.
        for (int i = 0; i < 3; ++i)
            parts[i] = impl_->adapters[i] != nullptr || impl_->gpio[i] != nullptr;
        trace->attach(m, parts);
        for (int i = 0; i < 3; ++i)
            if (impl_->adapters[i])
                impl_->adapters[i]->set_observer(trace->part(i + 1));
            else if (impl_->gpio[i])
                impl_->gpio[i]->set_observer(trace->part(i + 1));
    }
}

// Each piece is reset once it is closed, so a second call, such as the destructor's after an
// explicit close, writes nothing again and reports success.
Status Bench::close()
{
    if (!impl_)
        return {};
    // A pipe the bench made goes now: a program that then ends by a signal
    // runs no destructor.
    impl_->control.reset();
    if (impl_->uses_real_ports)
        real_ports().release_all();
    // The adapters are released but not destroyed, since the port bus may still point to them.
    for (auto& g : impl_->gpio)
        if (g)
            g->release();
    Status written;
    if (impl_->state) {
        // A failed save does not stop the rest: the error is kept and the trace is still closed.
        written = impl_->state->close();
        impl_->state.reset();
    }
    if (impl_->trace) {
        // The adapters outlive the trace, so their observers are cleared before it is destroyed;
        // otherwise a later line change would call into a trace that is gone.
        for (auto& a : impl_->adapters)
            if (a)
                a->set_observer(nullptr);
        for (auto& g : impl_->gpio)
            if (g)
                g->set_observer(nullptr);
        impl_->trace->close();
        // Asked after the close, so that errors from the last writes count too. One Status is
        // returned, and a trace error takes the place of one from the state.
        if (Status traced = impl_->trace->write_status(); !traced)
            written = traced;
        impl_->trace.reset();
    }
    return written;
}

}  // namespace qv
