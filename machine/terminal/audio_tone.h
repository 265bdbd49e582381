#pragma once
// The tones through the sound card (ALSA, which reaches PipeWire or
// PulseAudio on a desktop): a square wave at the tone's frequency for as
// long as the delay after it lasts, so a tone blocks for its duration as
// the speaker does, and stop() returns once it has been heard. The device
// is opened once, at start-up.

#include <cstdint>
#include <memory>
#include <string>

#include "machine/backend.h"
#include "machine/result.h"

typedef struct _snd_pcm snd_pcm_t;

namespace qv {

inline constexpr const char* default_audio_device = "default";

class AudioTone final : public Tone {
public:
    static constexpr unsigned rate_hz = 48000;

    // The sound card `device`, or why it cannot be used.
    static Result<std::unique_ptr<AudioTone>> open(const char* device);
    ~AudioTone() override;
    AudioTone(const AudioTone&) = delete;
    AudioTone& operator=(const AudioTone&) = delete;

    void start(unsigned hz) override;
    void sustain(unsigned ms) override;
    void stop() override;

private:
    explicit AudioTone(snd_pcm_t* pcm) : pcm_(pcm) {}
    void write(const int16_t* frames, unsigned long count);

    snd_pcm_t* pcm_;
    unsigned hz_ = 0;       // 0 while silent
    uint64_t phase_ = 0;    // of the square wave, in hz x frames, modulo the rate
    bool written_ = false;  // sound went out since the last stop
};

}  // namespace qv
