// What the companion costs a script: one `qv7734ctl get` on the simulated
// bench from process start to exit (the goal is under 10 ms, as a sensor
// read with i2cget), and the CPU time of one log row, read in-process on
// the same bench and clock the program uses.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ctl/log/log_rows.h"
#include "ctl/log/log_run.h"
#include "ctl/log/reading_loop.h"
#include "ctl/session/bench_session.h"
#include "link/port.h"

namespace qv {
namespace {

void BM_CtlGetRun(benchmark::State& state)
{
    char* const argv[] = {const_cast<char*>(QV7734CTL_BINARY), const_cast<char*>("get"), nullptr};
    char* const envp[] = {const_cast<char*>("QV7734_PORTS=sim"), nullptr};
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(127);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qv7734ctl get failed");
            return;
        }
    }
}
BENCHMARK(BM_CtlGetRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CtlLogRowCpu(benchmark::State& state)
{
    ctl::BenchSession session;
    if (!session.open([](const char* name) -> const char* {
            return std::string_view(name) == "QV7734_PORTS" ? "sim" : nullptr;
        })) {
        state.SkipWithError("cannot open the bench");
        return;
    }
    select_port(1);
    for (auto _ : state) {
        ctl::LogRow row = ctl::read_log_row(1);
        if (!row.ok) {
            state.SkipWithError("a row was lost");
            break;
        }
        benchmark::DoNotOptimize(ctl::csv_row(row));
    }
    static_cast<void>(session.close());
}
BENCHMARK(BM_CtlLogRowCpu)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace qv
