#pragma once
// What every command that reaches the part does around its own work: the
// bench opened from the environment, the stop signals caught, the port
// selected, and the bench closed again, with the exit status that follows;
// a command asked to stop ends by the signal once the bench is closed.

#include <functional>
#include <optional>
#include <vector>

#include "ctl/base/command.h"
#include "ctl/session/bench_session.h"
#include "ctl/session/output.h"

namespace qv::ctl {

struct BenchRun {
    // The command selects its ports itself (detect, and those that take several).
    bool select_port = true;
    std::function<void()> on_open_failure = {};   // undoes what was prepared before the bench
    // A command that changes the part prints what it did only once the
    // bench is closed and its state stored: a result the next run would
    // not find is no result.
    bool results_once_stored = false;
};

int run_on_bench(const Invocation& inv, BenchSession& session, const std::function<int(const Output&)>& body,
                 const BenchRun& how = {});

// A command that reads one port, run on each of the ports --port names:
// with several, its lines each start with the port and its JSON objects are
// members of one; a port that fails says so and the others still run. The
// first failure's status.
int on_each_port(const Invocation& inv, const std::function<int(const Output&)>& command);

// The ports `list` names on the bench now open (for all, those the BIOS
// table has), for a command that reads several; nothing, said, when a port
// named alone is missing or the bench has none of the three.
std::optional<std::vector<int>> ports_to_read(const PortList& list);

}  // namespace qv::ctl
