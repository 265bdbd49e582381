// The tones through the sound card block as the speaker does: for the
// tone's duration. The default ALSA device goes into a file (so nothing is
// heard), through a configuration of our own.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "machine/host/real_clock.h"
#include "machine/machine.h"
#include "machine/terminal/audio_tone.h"
#include "machine/tones.h"

namespace {

using namespace qv;

template <void (*beep)()>
void BM_ToneThroughTheSoundCard(benchmark::State& state)
{
    char dir[] = "/tmp/qv7734-tone-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string config = std::string(dir) + "/asound.conf";
    std::string raw = std::string(dir) + "/tones.raw";
    // The file plugin writes the samples to tones.raw and passes them on to a null device.
    std::ofstream(config) << "pcm.!default { type file slave.pcm { type null } file \"" << raw
                          << "\" format \"raw\" }\n";
    // Set before the open, because ALSA looks this path up when it loads its configuration.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    {
        // This block ends before the clean-up below, so the tone is destroyed before its
        // configuration and raw file are unlinked.
        auto tone = AudioTone::open(default_audio_device);
        if (!tone) {
            state.SkipWithError(tone.error().c_str());
        } else {
            Machine m;
            MachineScope scope(m);
            RealClock clock(m.waits);
            m.clock = &clock;
            // A bare pointer: tone is declared before m and so outlives it.
            m.tone = tone->get();
            for (auto _ : state) {
                auto t0 = std::chrono::steady_clock::now();
                beep();
                // The beep blocks, so wall time is handed over in seconds: a call of 100 ms gives
                // 0.1, reported as 100 in the millisecond unit.
                state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
        }
    }
    unsetenv("ALSA_CONFIG_PATH");
    unlink(raw.c_str());
    unlink(config.c_str());
    // rmdir removes only an empty directory, so both files go first.
    rmdir(dir);
}
BENCHMARK(BM_ToneThroughTheSoundCard<beep_good>)->Name("BM_HighToneThroughTheSoundCard")->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneThroughTheSoundCard<beep_bad>)->Name("BM_LowToneThroughTheSoundCard")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
