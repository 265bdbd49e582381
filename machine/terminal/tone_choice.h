#pragma once
// The tone backend that QV7734_TONE asks for: "pcspkr" the PC speaker,
// "bell" the terminal bell, "off" none. Unset or empty: the speaker where
// its device can be opened for writing, else the bell.

#include <memory>

#include "machine/backend.h"
#include "machine/result.h"
#include "machine/terminal/pc_speaker_tone.h"

namespace qv {

using ToneChoice = Result<std::unique_ptr<Tone>>;

ToneChoice make_tone(const char* setting, const char* speaker_device = default_speaker_device);

}  // namespace qv
