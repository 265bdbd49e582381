/*
 * Carries text commands from a named pipe to the simulated adapters while the program runs. open
 * creates or checks the pipe and holds both its ends; install then has service called when the
 * machine's waits find input and, at limited intervals, on port accesses. service cuts the bytes
 * into lines, and run gives each complete line to every adapter added. The path of a pipe created
 * here is also kept in static storage, so that either the destructor or a signal handler can
 * remove it, and the armed flag lets just one of them do so.
 */
#include "machine/sim/control_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "machine/sim/adapter.h"
#include "machine/sim/settings.h"
#include "machine/text.h"

namespace qv {

namespace {

Error failure(const char* what, const char* path, int err)
{
    return Error{std::string(ControlPipe::variable) + ": " + what + " " + escaped(path) + ": " + std::strerror(err)};
}

Error not_a_pipe(const char* path)
{
    return Error{std::string(ControlPipe::variable) + ": " + escaped(path) + " exists and is not a named pipe"};
}

// The path of the pipe an open created, for a signal handler to remove:
// plain bytes set before `armed`, so the handler never sees half a path.
char created_path[PATH_MAX];
std::atomic<bool> armed{false};

// Keeps the path for remove_from_signal. An empty path, meaning the pipe was there before, arms
// nothing, so a pipe the user made is not removed.
void arm_removal(const std::string& path)
{
    if (path.empty() || path.size() >= sizeof created_path)
        return;
    std::memcpy(created_path, path.c_str(), path.size() + 1);
    armed.store(true);
}

void service_thunk(void* context)
{
    static_cast<ControlPipe*>(context)->service();
}

}  // namespace

// Splits the line at its first blank: "temp  30" gives the word "temp" and the argument "30". A
// command must match whole, so "remove now" or "temp 250", which is out of range, changes nothing
// and returns false.
bool run_control_command(std::string_view line, SimAdapter& adapter)
{
    line = trim_blanks(line);
    const size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? std::string_view{} : trim_blanks(line.substr(space));
    const std::optional<double> v = parse_number(arg);
    if (word == "remove" && arg.empty())
        adapter.remove_part();
    else if (word == "insert" && arg.empty())
        adapter.insert_part();
    else if (word == "temp" && v && *v >= -100 && *v <= 200)
        adapter.set_ambient(*v);
    else if (word == "noise" && v && *v >= 0 && *v <= 1)
        adapter.set_noise(*v);
    else if (word == "stuck" && arg == "high")
        adapter.set_stuck(SimAdapter::Stuck::high);
    else if (word == "stuck" && arg == "low")
        adapter.set_stuck(SimAdapter::Stuck::low);
    else if (word == "stuck" && arg == "off")
        adapter.set_stuck(SimAdapter::Stuck::off);
    else
        return false;
    return true;
}

namespace {

// Only a pipe of this user's that no one else may write to: anyone who can
// write to it steers the bench.
Status check_pipe(const char* path, const struct stat& st)
{
    if (!S_ISFIFO(st.st_mode))
        return not_a_pipe(path);
    if (st.st_uid != ::geteuid())
        return Error{std::string(ControlPipe::variable) + ": " + escaped(path) + " belongs to another user"};
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Error{std::string(ControlPipe::variable) + ": " + escaped(path) +
                     " may be written by other users (chmod go-w it, or remove it and let the program make it)"};
    return {};
}

}  // namespace

Status ControlPipe::check(const char* path)
{
    if (!path || !*path)
        return Error{std::string(variable) + ": empty path"};
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the pipe it leads to.
    if (::stat(path, &st) != 0)
        return errno == ENOENT ? Status{} : failure("cannot use", path, errno);
    return check_pipe(path, st);
}

Result<std::unique_ptr<ControlPipe>> ControlPipe::open(const char* path, Clock& clock)
{
    if (Status s = check(path); !s)
        return Error{s.error()};
    std::string created;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        // Mode 0600 passes check_pipe under any umask, since a umask can only take permissions
        // away. If something else appears at the path after the stat, mkfifo fails and so does the
        // open.
        if (errno != ENOENT || ::mkfifo(path, 0600) != 0)
            return failure("cannot create", path, errno);
        created = path;
    }
    // Undoes the creation on a later failure; a pipe that already existed is left in place.
    auto give_up = [&created](Error e) {
        if (!created.empty())
            ::unlink(created.c_str());
        return e;
    };
    const int r = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (r < 0)
        return give_up(failure("cannot open", path, errno));
    // Whatever the name led to when it was opened is what counts.
    if (::fstat(r, &st) != 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(r);
        return give_up(failure("cannot open", path, err));
    }
    if (Status s = check_pipe(path, st); !s) {
        ::close(r);
        return give_up(Error{s.error()});
    }
    // The read end has to be open before this: a non-blocking open for writing fails with ENXIO
    // while the pipe has no reader.
    const int w = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w < 0) {
        const int err = errno;
        ::close(r);
        return give_up(failure("cannot open", path, err));
    }
    return std::unique_ptr<ControlPipe>(new ControlPipe(r, w, clock, std::move(created)));
}

ControlPipe::ControlPipe(int read_fd, int write_fd, Clock& clock, std::string created)
    : read_fd_(read_fd), write_fd_(write_fd), clock_(clock), created_(std::move(created)),
      last_service_us_(clock.now_us())
{
    arm_removal(created_);
}

ControlPipe::~ControlPipe()
{
    // Taken off the machine before the descriptors close, or it would go on waiting on a closed
    // number that a later open may reuse.
    uninstall();
    ::close(read_fd_);
    ::close(write_fd_);
    // The exchange settles who removes the pipe: whoever finds the flag set clears it and unlinks,
    // and the other does nothing.
    if (!created_.empty() && armed.exchange(false))
        ::unlink(created_.c_str());
}

void ControlPipe::remove_from_signal() noexcept
{
    if (armed.exchange(false))
        ::unlink(created_path);
}

// Takes the first free place of the three, one for each LPT port.
void ControlPipe::add_target(SimAdapter* adapter)
{
    for (SimAdapter*& t : targets_) {
        if (!t) {
            t = adapter;
            return;
        }
    }
}

void ControlPipe::install(Machine& m)
{
    // A repeated install moves the registration instead of leaving one behind on the earlier
    // machine.
    uninstall();
    installed_ = &m;
    m.waits.add(WaitSource{read_fd_, &service_thunk, this});
    m.ports.add_observer(this);
}

void ControlPipe::uninstall()
{
    if (!installed_)
        return;
    installed_->ports.remove_observer(this);
    installed_->waits.remove(read_fd_);
    installed_ = nullptr;
}

// Limits the reads during busy bus traffic: after a service at 50,000 us, an access at 59,999 us
// reads nothing and one at 60,000 us does.
void ControlPipe::on_port(bool, uint16_t, uint8_t)
{
    if (clock_.now_us() - last_service_us_ >= port_service_interval_us)
        service();
}

// A line may arrive in pieces: pending_ and discarding_ outlive the call, so "te" now and "mp 30"
// with its newline later still make one command.
void ControlPipe::service()
{
    last_service_us_ = clock_.now_us();
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // nothing more for now (EAGAIN), or no writer at all
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                // The newline ends an overlong line too, but its text was dropped, so nothing is
                // run and the next line starts afresh.
                if (!discarding_)
                    run(pending_);
                pending_.clear();
                discarding_ = false;
            } else if (discarding_) {
            } else if (pending_.size() < max_line) {
                pending_ += c;
            } else {
                // The 201st character makes the line too long. All of it is dropped, so that a
                // cut-off command is not carried out.
                pending_.clear();
                discarding_ = true;
            }
        }
    }
}

void ControlPipe::run(std::string_view line)
{
    for (SimAdapter* t : targets_)
        if (t)
            run_control_command(line, *t);
}

}  // namespace qv
