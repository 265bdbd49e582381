#include "machine/terminal/tone_choice.h"

#include <string_view>

#include "machine/terminal/bell_tone.h"
#include "machine/terminal/silent_tone.h"

namespace qv {

ToneChoice make_tone(const char* setting, const char* speaker_device)
{
    std::string_view choice = setting ? setting : "";
    ToneChoice result;
    if (choice.empty() || choice == "pcspkr") {
        std::string why;
        result.tone = PcSpeakerTone::open(speaker_device, why);
        if (!result.tone) {
            if (choice.empty())
                result.tone = std::make_unique<BellTone>();
            else
                result.error = "qv7734: QV7734_TONE=pcspkr, but the speaker cannot be used: " + why;
        }
    } else if (choice == "bell") {
        result.tone = std::make_unique<BellTone>();
    } else if (choice == "off") {
        result.tone = std::make_unique<SilentTone>();
    } else {
        result.error = "qv7734: QV7734_TONE must be pcspkr, bell or off";
    }
    return result;
}

}  // namespace qv
