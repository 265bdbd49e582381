#include "machine/host/signals.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "machine/signal_sets.h"
#include "machine/stop.h"

namespace qv {

namespace {

int pipe_read = -1;
int pipe_write = -1;
volatile std::sig_atomic_t pending_resize = 0;

void (*resize_handler)(void*) = nullptr;
void* resize_context = nullptr;

// What the one restore guard needs, set up before any signal can use it.
std::atomic<bool> restored{false};
void (*terminal_restore)() = nullptr;
char crash_output[256];
size_t crash_output_size = 0;
termios saved_modes{};
bool have_modes = false;
volatile std::sig_atomic_t speaker_fd = -1;
void (*crash_flush)() noexcept = nullptr;

// Written around a suspend: what the terminal must leave and take up again.
struct Output {
    char bytes[64];
    size_t size = 0;
};
Output suspend_leaving;
Output suspend_back;

struct sigaction previous_crash_action[NSIG];
struct sigaction previous_suspend_action{};

void wake()
{
    int saved = errno;
    if (pipe_write >= 0) {
        char b = 1;
        ssize_t ignored = write(pipe_write, &b, 1);
        (void)ignored;
    }
    errno = saved;
}

void on_exit_signal(int sig)
{
    request_stop(sig);
    wake();
}

void on_window_change(int)
{
    pending_resize = 1;
    wake();
}

void speaker_off()
{
    int fd = speaker_fd;
    if (fd < 0)
        return;
    input_event off{};
    off.type = EV_SND;
    off.code = SND_TONE;
    off.value = 0;
    ssize_t ignored = write(fd, &off, sizeof off);
    (void)ignored;
}

// The suspend itself: the handler that was in place for it (the
// terminal's, which gives the terminal back and takes it again on resume),
// or the default stop.
void stop_as_before(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& previous = previous_suspend_action;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    } else {
        // The default stop, then ours again once the program is resumed.
        struct sigaction ours{};
        sigaction(SIGTSTP, &previous, &ours);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(SIGTSTP);
        sigaction(SIGTSTP, &ours, nullptr);
    }
}

// Writes all of it to the terminal; async-signal-safe.
void write_output(const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

void on_suspend(int sig, siginfo_t* info, void* context)
{
    int saved = errno;
    speaker_off();
    write_output(suspend_leaving.bytes, suspend_leaving.size);
    errno = saved;
    stop_as_before(sig, info, context);
    saved = errno;
    write_output(suspend_back.bytes, suspend_back.size);
    errno = saved;
}

// The crash path: nothing here may allocate, lock or call curses.
void restore_after_crash()
{
    if (restored.exchange(true))
        return;
    speaker_off();
    size_t done = 0;
    while (done < crash_output_size) {
        ssize_t n = write(STDOUT_FILENO, crash_output + done, crash_output_size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (have_modes)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
}

void on_crash(int sig, siginfo_t* info, void*)
{
    int saved = errno;
    if (crash_flush)
        crash_flush();
    restore_after_crash();
    // Hand the signal to whoever had it before (the default action's core
    // dump, or a sanitizer's report).
    struct sigaction previous = previous_crash_action[sig];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
        previous.sa_handler = SIG_DFL;
    sigaction(sig, &previous, nullptr);
    errno = saved;
    // A fault from the processor happens again when the handler returns,
    // now with its true context; anything else is raised anew.
    bool fault = sig != SIGABRT && sig != SIGQUIT && info && info->si_code > 0;
    if (!fault)
        raise(sig);
}

void make_pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    pipe_read = fds[0];
    pipe_write = fds[1];
}

// An alternate stack, so a stack overflow still reaches the crash handler;
// one set up by someone else (a sanitizer) is kept.
void make_alternate_stack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    static char stack[64 * 1024];
    stack_t ours{};
    ours.ss_sp = stack;
    ours.ss_size = sizeof stack;
    sigaltstack(&ours, nullptr);
}

}  // namespace

void install_signal_handlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    make_pipe();
    make_alternate_stack();

    take_exit_signals(on_exit_signal);
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_window_change;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);

    struct sigaction crash{};
    sigemptyset(&crash.sa_mask);
    crash.sa_sigaction = on_crash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int sig : crash_signals)
        sigaction(sig, &crash, &previous_crash_action[sig]);

    // Every other way out through exit() restores too.
    std::atexit(shutdown_terminal);
}

int signal_pipe_fd()
{
    return pipe_read;
}

bool resize_pending()
{
    return pending_resize != 0;
}

void service_signals()
{
    if (pipe_read >= 0) {
        char buffer[64];
        while (read(pipe_read, buffer, sizeof buffer) > 0) {
        }
    }
    if (pending_resize != 0) {
        pending_resize = 0;
        if (resize_handler)
            resize_handler(resize_context);
    }
}

void shutdown_terminal()
{
    if (restored.exchange(true))
        return;
    speaker_off();
    if (terminal_restore)
        terminal_restore();
}

void leave_program(int status)
{
    shutdown_terminal();
    std::exit(status);
}

void set_terminal_restore(void (*restore)(), std::string_view output, const termios& modes)
{
    size_t n = std::min(output.size(), sizeof crash_output);
    std::memcpy(crash_output, output.data(), n);
    crash_output_size = n;
    saved_modes = modes;
    have_modes = true;
    terminal_restore = restore;
}

void set_crash_flush(void (*flush)() noexcept)
{
    crash_flush = flush;
}

void set_speaker_fd(int fd)
{
    speaker_fd = fd;
}

void silence_speaker_on_suspend()
{
    struct sigaction current{};
    if (sigaction(SIGTSTP, nullptr, &current) != 0)
        return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
        return;  // no job control: there is no suspend
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_suspend)
        return;
    previous_suspend_action = current;
    struct sigaction sa{};
    sa.sa_sigaction = on_suspend;
    sa.sa_mask = current.sa_mask;
    sa.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
    sigaction(SIGTSTP, &sa, nullptr);
}

void set_suspend_output(std::string_view leaving, std::string_view back)
{
    auto keep = [](Output& out, std::string_view bytes) {
        out.size = std::min(bytes.size(), sizeof out.bytes);
        std::memcpy(out.bytes, bytes.data(), out.size);
    };
    keep(suspend_leaving, leaving);
    keep(suspend_back, back);
}

void redraw_on_resume()
{
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_window_change;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, nullptr);
}

void set_resize_handler(void (*handler)(void*), void* context)
{
    resize_handler = handler;
    resize_context = context;
}

}  // namespace qv
