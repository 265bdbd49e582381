#include "machine/terminal/audio_tone.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cerrno>

#include "machine/stop.h"

namespace qv {
namespace {

constexpr int16_t amplitude = 4000;  // an eighth of full scale: a beep, not a blast
constexpr unsigned buffer_us = 250'000;  // room for the longest tone, so writing never waits

// Playback begins with the first frame written, not when the buffer is full.
int start_at_once(snd_pcm_t* pcm)
{
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    int err = snd_pcm_sw_params_current(pcm, sw);
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    if (err >= 0)
        err = snd_pcm_sw_params(pcm, sw);
    return err;
}

// The library's own reports would land on the terminal; the error code
// says enough.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

Result<std::unique_ptr<AudioTone>> AudioTone::open(const char* device)
{
    snd_lib_error_set_handler(quiet);
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0)
        return Error{std::string("sound device ") + device + ": " + snd_strerror(err)};
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate_hz, 1, buffer_us);
    if (err >= 0)
        err = start_at_once(pcm);
    if (err < 0) {
        snd_pcm_close(pcm);
        return Error{std::string("sound device ") + device + ": " + snd_strerror(err)};
    }
    return std::unique_ptr<AudioTone>(new AudioTone(pcm));
}

AudioTone::~AudioTone()
{
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

void AudioTone::start(unsigned hz)
{
    if (hz_ != hz)
        phase_ = 0;
    hz_ = hz;
}

void AudioTone::sustain(unsigned ms)
{
    if (hz_ == 0)
        return;
    unsigned long frames = static_cast<unsigned long>(uint64_t{ms} * rate_hz / 1000);
    std::array<int16_t, 1024> chunk;
    while (frames > 0 && !stopping()) {
        unsigned long n = frames < chunk.size() ? frames : chunk.size();
        for (unsigned long i = 0; i < n; ++i) {
            chunk[i] = phase_ < rate_hz / 2 ? amplitude : static_cast<int16_t>(-amplitude);
            phase_ = (phase_ + hz_) % rate_hz;
        }
        write(chunk.data(), n);
        frames -= n;
    }
}

void AudioTone::write(const int16_t* frames, unsigned long count)
{
    while (count > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, frames, count);
        if (n < 0) {
            // An underrun or an interrupted wait: recover and go on; anything else drops the rest.
            if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0 || stopping())
                return;
            continue;
        }
        written_ = true;
        frames += n;
        count -= static_cast<unsigned long>(n);
    }
}

void AudioTone::stop()
{
    hz_ = 0;
    if (!written_)
        return;
    written_ = false;
    // What was written plays out: the caller goes on in silence.
    if (stopping() || snd_pcm_drain(pcm_) < 0)
        snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
}

}  // namespace qv
