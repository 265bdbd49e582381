#pragma once
// The bench the program runs on, built from its environment: what is
// attached to LPT1..LPT3 (QV7734_PORTS), the simulated part's power-up
// state, the file that keeps it between runs (QV7734_SIM_STATE) and its
// control pipe, and the bus trace. Everything that can be wrong
// with the configuration is found here, before the terminal is touched.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/result.h"
#include "machine/same_file.h"

namespace qv {

// What stands on one of LPT1..LPT3, as a message, a listing or a metric
// names it.
struct PortInfo {
    const char* kind = "none";   // sim, adapter, empty, hw or gpio; none: no such port
    // The port as it is reached: its base address ("0x378"), or the GPIO
    // wiring ("gpio:gpiochip0:17:27:22"); empty for none.
    std::string address;
    // What it is on this machine: a real port's device ("/dev/parport0"),
    // else as `address`.
    std::string device;
};

class Bench {
public:
    using Getenv = std::function<const char*(const char*)>;

    Bench();
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Reads the configuration and opens what it names (real ports, pipes,
    // files); an error says what is wrong.
    Status configure(const Getenv& getenv, Clock& clock);

    // What the run creates or truncates: the control pipe when it does not
    // exist yet, then the bus trace. The last step before the program runs,
    // once every other check (the terminal's included) has passed, so that
    // a refusal leaves nothing behind and truncates nothing.
    Status open_outputs(const Getenv& getenv);

    // The wall clock a kept bench measures the time between runs by (ms
    // since 1970); before configure. Tests set their own.
    void set_wall_clock(std::function<int64_t()> wall);

    // LPT `lpt` (1 to 3) as configured; kind none before configure.
    PortInfo port_info(int lpt) const;

    // Attaches the ports and everything that watches them to `m`.
    void install(Machine& m);

    // Gives back what was opened: the control pipe closed (removed when the
    // bench made it), the kept bench saved and unlocked, real ports
    // released, trace ended. A state file or a trace that could not
    // be written out is reported here.
    Status close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The files a bench of this environment reads or writes, each named by
// what gives it ("QV7734_TRACE", "the lock of QV7734_SIM_STATE"): no
// output of the run may be one of them.
std::vector<NamedFile> bench_files(const Bench::Getenv& getenv);

}  // namespace qv
