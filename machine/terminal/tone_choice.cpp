#include "machine/terminal/tone_choice.h"

#include <string_view>

#include "machine/terminal/bell_tone.h"
#include "machine/terminal/silent_tone.h"

namespace qv {

ToneChoice make_tone(const char* setting, const char* speaker_device)
{
    std::string_view choice = setting ? setting : "";
    if (choice.empty() || choice == "pcspkr") {
        Result<std::unique_ptr<PcSpeakerTone>> speaker = PcSpeakerTone::open(speaker_device);
        if (speaker)
            return std::move(*speaker);
        if (choice.empty())
            return std::make_unique<BellTone>();
        return Error{"QV7734_TONE=pcspkr, but the speaker cannot be used: " + speaker.error()};
    }
    if (choice == "bell")
        return std::make_unique<BellTone>();
    if (choice == "off")
        return std::make_unique<SilentTone>();
    return Error{"QV7734_TONE must be pcspkr, bell or off"};
}

}  // namespace qv
