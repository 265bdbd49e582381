// Each case runs in a child process: the handlers, the restore guard and
// the exit are the process's own.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/host/real_clock.h"
#include "machine/host/signals.h"
#include "machine/machine.h"
#include "machine/stop.h"
#include "machine/terminal/tone_choice.h"
#include "support/temp_path.h"

namespace qv {
namespace {

using test::TempPath;

int last_tone(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (raw.size() < sizeof(input_event))
        return -1;
    input_event e{};
    std::memcpy(&e, raw.data() + raw.size() - sizeof e, sizeof e);
    return e.value;
}

struct Signals : testing::Test {
    TempPath speaker{"event-spkr"};
    Signals() { std::ofstream(speaker.path()).flush(); }

    // A tone left sounding, as when a signal comes in the middle of one.
    std::unique_ptr<Tone> sounding_tone()
    {
        install_signal_handlers();
        ToneChoice c = make_tone("pcspkr", speaker.path().c_str());
        (*c)->start(1200);
        return std::move(*c);
    }
};

// An exit signal only asks the program to stop; it goes on until its
// loops have returned, and the way out silences the speaker.
TEST_F(Signals, ExitSignalRequestsAStop)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                auto tone = sounding_tone();
                raise(sig);
                if (!stopping())
                    std::_Exit(1);
                shutdown_terminal();
                std::_Exit(128 + stop_signal());
            },
            testing::ExitedWithCode(128 + sig), "")
            << strsignal(sig);
        EXPECT_EQ(last_tone(speaker.path()), 0);
    }
}

// Every signal whose default action ends the process (signal(7)), and what
// becomes of it here.
enum class Fate { stop, crash, ignored };

struct SignalCase {
    int sig;
    Fate fate;
};

std::vector<SignalCase> terminating_signals()
{
    std::vector<SignalCase> all = {
        {SIGHUP, Fate::stop},     {SIGINT, Fate::stop},     {SIGQUIT, Fate::crash},  {SIGILL, Fate::crash},
        {SIGTRAP, Fate::crash},   {SIGABRT, Fate::crash},   {SIGBUS, Fate::crash},   {SIGFPE, Fate::crash},
        {SIGUSR1, Fate::stop},    {SIGSEGV, Fate::crash},   {SIGUSR2, Fate::stop},   {SIGPIPE, Fate::ignored},
        {SIGALRM, Fate::stop},    {SIGTERM, Fate::stop},    {SIGSTKFLT, Fate::stop}, {SIGXCPU, Fate::stop},
        {SIGXFSZ, Fate::ignored}, {SIGVTALRM, Fate::stop},  {SIGPROF, Fate::stop},   {SIGIO, Fate::stop},
        {SIGPWR, Fate::stop},     {SIGSYS, Fate::crash},
    };
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        all.push_back({sig, Fate::stop});
    return all;
}

// Under AddressSanitizer these go to the sanitizer's report, which ends
// the process its own way.
bool sanitizer_reports(int sig)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool asan = true;
#else
    constexpr bool asan = false;
#endif
#else
    constexpr bool asan = false;
#endif
    return asan && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE);
}

TEST_F(Signals, EverySignalThatWouldEndTheProgramIsHandled)
{
    for (const SignalCase& c : terminating_signals()) {
        if (sanitizer_reports(c.sig))
            continue;
        SCOPED_TRACE(testing::Message() << "signal " << c.sig << " (" << strsignal(c.sig) << ")");
        auto body = [&] {
            install_signal_handlers();
            raise(c.sig);
            std::_Exit(stopping() ? 128 + stop_signal() : 3);
        };
        switch (c.fate) {
        case Fate::stop: EXPECT_EXIT(body(), testing::ExitedWithCode(128 + c.sig), ""); break;
        case Fate::crash: EXPECT_EXIT(body(), testing::KilledBySignal(c.sig), ""); break;
        case Fate::ignored: EXPECT_EXIT(body(), testing::ExitedWithCode(3), ""); break;
        }
    }
}

// Where the suspend handler finds the speaker device.
std::string suspend_speaker_path;

void suspend_handler_before(int)
{
    std::_Exit(last_tone(suspend_speaker_path) == 0 ? 3 : 4);
}

// A suspend in the middle of a tone silences the speaker, then suspends
// as before (the terminal's handler, here one that tells what it found).
TEST_F(Signals, SuspendSilencesTheSpeakerFirst)
{
    suspend_speaker_path = speaker.path();
    EXPECT_EXIT(
        {
            auto tone = sounding_tone();
            std::signal(SIGTSTP, suspend_handler_before);
            silence_speaker_on_suspend();
            raise(SIGTSTP);
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(Signals, OnlyTheFirstOfSeveralCounts)
{
    EXPECT_EXIT(
        {
            install_signal_handlers();
            raise(SIGTERM);
            raise(SIGINT);
            std::_Exit(128 + stop_signal());
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}

// A signal that comes while the program sleeps ends the sleep there; what
// the sleep serves meanwhile (a control pipe) gets its turn first.
TEST_F(Signals, SleepServesWaitSourcesAndEndsOnSignal)
{
    EXPECT_EXIT(
        {
            install_signal_handlers();
            int fds[2];
            if (pipe(fds) != 0)
                std::_Exit(90);
            if (write(fds[1], "x", 1) != 1)
                std::_Exit(91);
            machine().waits.add(WaitSource{fds[0], [](void*) { raise(SIGHUP); }, nullptr});
            RealClock clock(machine().waits);
            uint64_t start = clock.now_us();
            clock.sleep_until(start + 60'000'000);
            std::_Exit(clock.now_us() - start < 10'000'000 ? 128 + stop_signal() : 92);
        },
        testing::ExitedWithCode(128 + SIGHUP), "");
}

TEST_F(Signals, SleepRunsItsTimeWhenNothingComes)
{
    EXPECT_EXIT(
        {
            install_signal_handlers();
            RealClock clock(machine().waits);
            uint64_t until = clock.now_us() + 2'000;
            clock.sleep_until(until);
            std::_Exit(clock.now_us() >= until ? 7 : 8);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(Signals, LeaveProgramSilencesTheSpeakerOnce)
{
    EXPECT_EXIT(
        {
            auto tone = sounding_tone();
            shutdown_terminal();
            shutdown_terminal();
            leave_program(5);
        },
        testing::ExitedWithCode(5), "");
    std::ifstream in(speaker.path(), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<size_t>(in.tellg()), 2 * sizeof(input_event));  // the tone, one silence
    EXPECT_EQ(last_tone(speaker.path()), 0);
}

TEST_F(Signals, CrashSilencesTheSpeakerAndStillKills)
{
    EXPECT_EXIT(
        {
            auto tone = sounding_tone();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(last_tone(speaker.path()), 0);
}

}  // namespace
}  // namespace qv
