#pragma once
// The machine the program runs on: its console model and the backends that
// serve the clock, the terminal, the speaker and the parallel ports. Exactly
// one machine is current; the services in machine/dos.h act on it.

#include "machine/backend.h"
#include "machine/console.h"
#include "machine/ports.h"
#include "machine/wait_sources.h"

namespace qv {

struct Machine {
    Console console;
    WaitSources waits;
    PortBus ports;
    Clock* clock = nullptr;
    Terminal* terminal = nullptr;
    Tone* tone = nullptr;
};

Machine& machine();

// Makes `m` the current machine for the lifetime of the scope.
class MachineScope {
public:
    explicit MachineScope(Machine& m);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    Machine* previous_;
};

}  // namespace qv
