#pragma once
// The tone backend that QV7734_TONE asks for: "pcspkr" the PC speaker,
// "audio" the sound card, "bell" the terminal bell, "off" none. Unset or
// empty: the speaker where its device can be opened for writing, else the
// sound card where one opens, else the bell.

#include <memory>

#include "machine/backend.h"
#include "machine/host/pc_speaker_tone.h"
#include "machine/result.h"
#include "machine/terminal/audio_tone.h"

namespace qv {

using ToneChoice = Result<std::unique_ptr<Tone>>;

ToneChoice make_tone(const char* setting, const char* speaker_device = default_speaker_device,
                     const char* audio_device = default_audio_device);

}  // namespace qv
