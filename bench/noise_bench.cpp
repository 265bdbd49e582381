// The whole program on the simulated bench with read noise, for an hour of
// virtual time per run (a few seconds of real time): how often a part that
// is there all along is reported lost (the link-loss prompt), and how often
// a display comes to show a value that the part does not hold. The part
// never leaves its socket and its ambient stands still, so every prompt is
// a false one and every display should show the power-up values.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "control/polling.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/readings.h"

namespace qv {
namespace {

constexpr uint64_t hour_us = 3'600'000'000;
constexpr uint64_t warm_up_us = 5'000'000;   // the first read cycle draws everything

std::string shown(const Console& con, int x, int y, int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>(con.at(x + i, y).ch);
    return s;
}

// A display that shows a value at all: not cleared for a prompt or a
// fresh screen.
bool drawn(const std::string& text)
{
    return text.find(' ') == std::string::npos;
}

std::string binary_reading(int byte)
{
    char text[reading_width + 1];
    format_reading(Reading::binary, byte, text, sizeof text);
    return text;
}

// The flags as the configuration display draws them, DONE included.
std::string flags(int config)
{
    std::string s;
    s += config & 0x80 ? '*' : 'o';
    s += config & 0x10 ? '*' : 'o';
    s += config & 0x08 ? '*' : 'o';
    s += config & 0x04 ? '*' : 'o';
    s += config & 0x01 ? '*' : 'o';
    s += config & 0x02 ? '*' : 'o';
    return s;
}

std::string flags_shown(const Console& con)
{
    std::string s;
    for (int row : {23, 21, 22, 13})
        s += static_cast<char>(con.at(7, row).ch);
    s += static_cast<char>(con.at(62, 21).ch);
    s += static_cast<char>(con.at(62, 22).ch);
    return s;
}

struct HourOfNoise {
    int prompts = 0;
    int wrong_shown = 0;
    uint64_t virtual_us = 0;
};

HourOfNoise run_hour(double noise, uint64_t seed)
{
    VirtualMachine vm;
    vm.ports.set_enabled(false);
    SimSettings s;
    s.noise = noise;
    s.seed = seed;
    SimAdapter adapter(vm.clock, s, true);
    vm.attach(1, 0x378, &adapter);

    HourOfNoise out;
    bool wrong[4] = {};
    vm.keys.on_poll = [&] {
        const uint64_t now = vm.clock.now_us();
        if (now >= hour_us) {
            vm.keys.type("\x1b");
            return;
        }
        if (now < warm_up_us)
            return;
        const Console& con = vm.console();
        const PartState& part = adapter.part().state();
        const std::string now_shown[4] = {
            shown(con, 36, 23, reading_width),
            flags_shown(con),
            shown(con, 62, 8, reading_width),
            shown(con, 8, 8, reading_width),
        };
        const std::string held[4] = {
            binary_reading(part.temp),
            flags(part.config_read()),
            binary_reading(part.th),
            binary_reading(part.tl),
        };
        bool now_wrong[4];
        for (int k = 0; k < 4; ++k)
            now_wrong[k] = drawn(now_shown[k]) && now_shown[k] != held[k];
        for (int k = 0; k < 4; ++k) {
            out.wrong_shown += now_wrong[k] && !wrong[k];
            wrong[k] = now_wrong[k];
        }
    };
    // The link-loss prompt: the part is there, so carry on.
    vm.keys.on_empty = [&] {
        ++out.prompts;
        vm.keys.type("c");
    };
    char name[] = "qv7734", one[] = "1";
    char* argv[] = {name, one, nullptr};
    qv::run_polling_loop(2, argv);
    out.virtual_us = vm.clock.now_us();
    return out;
}

// Argument: the chance of a wrong read bit, in units of 0.001.
void BM_NoisyHour(benchmark::State& state)
{
    const double noise = static_cast<double>(state.range(0)) / 1000.0;
    int prompts = 0, wrong = 0;
    double hours = 0;
    static uint64_t seed = 0;   // every hour its own noise, repetitions too
    for (auto _ : state) {
        const HourOfNoise h = run_hour(noise, ++seed);
        prompts += h.prompts;
        wrong += h.wrong_shown;
        hours += static_cast<double>(h.virtual_us) / static_cast<double>(hour_us);
    }
    state.counters["noise"] = noise;
    state.counters["false_prompts/h"] = prompts / hours;
    state.counters["wrong_shown/h"] = wrong / hours;
}
BENCHMARK(BM_NoisyHour)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Iterations(10)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qv
