#pragma once
// What every command that reaches the part does around its own work: the
// bench opened from the environment, the stop signals caught, the port
// selected, and the bench closed again, with the exit status that follows.

#include <functional>

#include "ctl/bench_session.h"
#include "ctl/command.h"
#include "ctl/commands.h"

namespace qv::ctl {

struct BenchRun {
    bool select_port = true;                 // detect looks at every port itself
    std::function<void()> on_open_failure = {};   // undoes what was prepared before the bench
};

int run_on_bench(const Invocation& inv, BenchSession& session, const std::function<int(const Output&)>& body,
                 const BenchRun& how = {});

}  // namespace qv::ctl
