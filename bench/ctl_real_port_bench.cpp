// `qv7734ctl get` on a real port's cost: the program through libieee1284
// and the parallel-port fixture, from process start to exit, on the
// latching adapter and on the strict one (a handshake that an adapter
// without a latch releases on time), at 0, 2,000 and 5,000 ns a port access.
// Every run must print what the built-in bench prints for the same part.
// The goal: the strict adapter within 3 times the latching one's time at
// each cost (the counter x_latching).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture/preloaded.h"

namespace qv {
namespace {

constexpr const char* part = "temp=23.5,th=30,tl=-5,config=0x03";

// Runs qv7734ctl get with `env` alone; its standard output, or nothing
// when it failed.
std::optional<std::string> run_get(const std::vector<std::string>& env)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(QV7734CTL_BINARY), const_cast<char*>("get"), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

const std::string& expected()
{
    static const std::string text =
        run_get({"QV7734_PORTS=sim", std::string("QV7734_SIM=") + part, "LANG=C.UTF-8"}).value_or("");
    return text;
}

std::map<int64_t, double>& latching_ms()
{
    static std::map<int64_t, double> by_cost;
    return by_cost;
}

void BM_CtlGetRealPort(benchmark::State& state)
{
    const bool strict = state.range(0) != 0;
    const int64_t access_ns = state.range(1);
    std::vector<std::string> env = fixture::preload_environment(QV7734_PARPORT_FIXTURE);
    env.push_back("QV7734_PORTS=hw:parport0");
    env.push_back(std::string("QV7734_SIM=") + part + (strict ? ",handshake=strict" : ""));
    env.push_back("PARPORT_FIXTURE_ACCESS_NS=" + std::to_string(access_ns));
    env.push_back("LANG=C.UTF-8");
    if (expected().empty()) {
        state.SkipWithError("qv7734ctl get fails on the built-in bench");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::optional<std::string> out = run_get(env);
        if (!out || *out != expected()) {
            state.SkipWithError(out ? ("read wrong: " + *out).c_str() : "qv7734ctl get failed");
            return;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    if (!strict)
        latching_ms()[access_ns] = ms;
    else if (const auto latching = latching_ms().find(access_ns); latching != latching_ms().end())
        state.counters["x_latching"] = ms / latching->second;
    state.SetLabel(std::string(strict ? "strict" : "latching") + ", " + std::to_string(access_ns) + " ns an access");
}

// Each cost on the latching adapter first, then on the strict one.
void costs(benchmark::internal::Benchmark* b)
{
    for (long strict : {0, 1})
        for (long ns : {0, 2000, 5000})
            b->Args({strict, ns});
}
BENCHMARK(BM_CtlGetRealPort)->Apply(costs)->ArgNames({"strict", "ns"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv
