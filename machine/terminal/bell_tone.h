#pragma once
// Where there is no speaker or sound card: the terminal's bell. The two
// tones stay apart, as a refused key must not sound like a written value:
// the low tone (a refusal) rings the bell, the high tone (a confirmation)
// flashes the screen where the terminal can, else stays silent.

#include "machine/backend.h"

namespace qv {

enum class BellSignal { ring, flash, none };

// What a tone of `hz` gives on a terminal that can (or cannot) flash.
BellSignal bell_signal(unsigned hz, bool can_flash);

// The frequency from which a tone is the high one.
inline constexpr unsigned bell_high_tone_hz = 500;

class BellTone final : public Tone {
public:
    void start(unsigned hz) override;
    void stop() override {}
};

}  // namespace qv
