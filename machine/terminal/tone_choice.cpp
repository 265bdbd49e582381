#include "machine/terminal/tone_choice.h"

#include <string_view>

#include "machine/terminal/bell_tone.h"
#include "machine/terminal/silent_tone.h"

namespace qv {

ToneChoice make_tone(const char* setting, const char* speaker_device, const char* audio_device)
{
    std::string_view choice = setting ? setting : "";
    ToneChoice result;
    std::string why;
    if (choice.empty()) {
        result.tone = PcSpeakerTone::open(speaker_device, why);
        if (!result.tone)
            result.tone = AudioTone::open(audio_device, why);
        if (!result.tone)
            result.tone = std::make_unique<BellTone>();
    } else if (choice == "pcspkr") {
        result.tone = PcSpeakerTone::open(speaker_device, why);
        if (!result.tone)
            result.error = "qv7734: QV7734_TONE=pcspkr, but the speaker cannot be used: " + why;
    } else if (choice == "audio") {
        result.tone = AudioTone::open(audio_device, why);
        if (!result.tone)
            result.error = "qv7734: QV7734_TONE=audio, but the sound card cannot be used: " + why;
    } else if (choice == "bell") {
        result.tone = std::make_unique<BellTone>();
    } else if (choice == "off") {
        result.tone = std::make_unique<SilentTone>();
    } else {
        result.error = "qv7734: QV7734_TONE must be pcspkr, audio, bell or off";
    }
    return result;
}

}  // namespace qv
