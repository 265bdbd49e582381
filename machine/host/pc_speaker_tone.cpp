/*
 * Plays tones by writing sound events to an input device, whose descriptor is also shared with the
 * signal code so that a crash or suspend can silence it.
 */
#include "machine/host/pc_speaker_tone.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "machine/host/signals.h"

namespace qv {

Result<std::unique_ptr<PcSpeakerTone>> PcSpeakerTone::open(const char* path)
{
    int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Error{std::string(path) + ": " + std::strerror(errno)};
    set_speaker_fd(fd);
    return std::unique_ptr<PcSpeakerTone>(new PcSpeakerTone(fd));
}

PcSpeakerTone::~PcSpeakerTone()
{
    // Silence needs the descriptor open, and the signal code must forget it before close, or a
    // handler could write to a closed or reused one.
    stop();
    set_speaker_fd(-1);
    close(fd_);
}

void PcSpeakerTone::send(int hz)
{
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    // A speaker that refuses a tone is no reason to stop the program.
    ssize_t ignored = write(fd_, &event, sizeof event);
    (void)ignored;
}

void PcSpeakerTone::start(unsigned hz)
{
    send(hz > INT_MAX ? INT_MAX : static_cast<int>(hz));
}

void PcSpeakerTone::stop()
{
    send(0);
}

}  // namespace qv
