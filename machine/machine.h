#pragma once
// The machine the program runs on: its console model and the backends that
// serve the clock, the terminal, the speaker and the parallel ports. Exactly
// one machine is current; the services in machine/dos.h act on it.

#include <array>

#include "machine/backend.h"
#include "machine/console.h"
#include "machine/ports.h"

namespace qv {

// Something that needs service while the program waits (a control pipe):
// the waits poll its descriptor and call `service` when it is readable.
struct WaitSource {
    int fd = -1;
    void (*service)(void* context) = nullptr;
    void* context = nullptr;
};

struct WaitSources {
    static constexpr int capacity = 4;
    std::array<WaitSource, capacity> list{};
    int count = 0;
    void add(WaitSource s) { if (count < capacity) list[count++] = s; }
    void clear() { count = 0; }
    void remove(int fd)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (list[i].fd != fd)
                list[kept++] = list[i];
        count = kept;
    }
};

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
