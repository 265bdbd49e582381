#pragma once
// The PC speaker through the Linux input device: each tone is an EV_SND /
// SND_TONE event with the frequency, silence an event with 0. The speaker
// is silenced on every way out, crashes included.

#include <memory>

#include "machine/backend.h"
#include "machine/result.h"

namespace qv {

inline constexpr const char* default_speaker_device = "/dev/input/by-path/platform-pcspkr-event-spkr";

class PcSpeakerTone final : public Tone {
public:
    // The speaker at `path`; an error says "PATH: REASON".
    static Result<std::unique_ptr<PcSpeakerTone>> open(const char* path);
    ~PcSpeakerTone() override;
    PcSpeakerTone(const PcSpeakerTone&) = delete;
    PcSpeakerTone& operator=(const PcSpeakerTone&) = delete;

    void start(unsigned hz) override;
    void stop() override;

private:
    explicit PcSpeakerTone(int fd) : fd_(fd) {}
    void send(int hz);
    int fd_;
};

}  // namespace qv
