#include "machine/machine.h"

namespace qv {
namespace {

// Until a backend is installed the machine has a console and nothing else;
// using a service that needs a missing backend is a bug, caught by the services.
Machine fallback_machine;
Machine* current = &fallback_machine;

}  // namespace

Machine& machine()
{
    return *current;
}

MachineScope::MachineScope(Machine& m) : previous_(current)
{
    current = &m;
}

MachineScope::~MachineScope()
{
    current = previous_;
}

}  // namespace qv
