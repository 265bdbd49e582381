/*
 * Turns the setting into one tone backend, owned by the caller. An unset or empty setting tries
 * devices in turn and ends at the bell, while a named device that will not open is an error, with
 * no fallback.
 */
#include "machine/terminal/tone_choice.h"

#include <string_view>

#include "machine/host/silent_tone.h"
#include "machine/terminal/bell_tone.h"

namespace qv {

ToneChoice make_tone(const char* setting, const char* speaker_device, const char* audio_device)
{
    // A string_view must not be built from a null pointer, so unset becomes empty.
    std::string_view choice = setting ? setting : "";
    if (choice.empty()) {
        // A failed open only moves on to the next choice; its error is dropped.
        if (auto speaker = PcSpeakerTone::open(speaker_device))
            return std::move(*speaker);
        if (auto card = AudioTone::open(audio_device))
            return std::move(*card);
        return std::make_unique<BellTone>();
    }
    if (choice == "pcspkr") {
        auto speaker = PcSpeakerTone::open(speaker_device);
        if (!speaker)
            return Error{"QV7734_TONE=pcspkr, but the speaker cannot be used: " + speaker.error()};
        return std::move(*speaker);
    }
    if (choice == "audio") {
        auto card = AudioTone::open(audio_device);
        if (!card)
            return Error{"QV7734_TONE=audio, but the sound card cannot be used: " + card.error()};
        return std::move(*card);
    }
    if (choice == "bell")
        return std::make_unique<BellTone>();
    if (choice == "off")
        return std::make_unique<SilentTone>();
    return Error{"QV7734_TONE must be pcspkr, audio, bell or off"};
}

}  // namespace qv
