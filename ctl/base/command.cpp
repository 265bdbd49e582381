/*
 * Reduces --port to one number: 3,1 gives 3, all gives 1.
 */
#include "ctl/base/command.h"

namespace qv::ctl {

int Invocation::port() const
{
    const PortList list = ports();
    return list.all ? 1 : list.ports.front();
}

}  // namespace qv::ctl
