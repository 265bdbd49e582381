#include "machine/sim/bench_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "machine/sim/adapter.h"
#include "machine/text.h"

namespace qv {

namespace {

// The open bench, for exit() from deep inside.
std::atomic<BenchState*> current{nullptr};

std::string message(const std::string& what)
{
    return std::string(BenchState::variable) + ": " + what;
}

// What is wrong with `path`, which the environment gave: echoed as text only.
std::string about(const std::string& path, const std::string& what)
{
    return message(escaped(path) + " " + what);
}

std::string failure(const char* what, const std::string& path, int err)
{
    return message(std::string(what) + " " + escaped(path) + ": " + std::strerror(err));
}

// Only a regular file of this user's: another's file may be read by
// anyone, but the bench in it is not ours to take up or replace.
std::optional<std::string> refused(const std::string& path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return about(path, "is not a regular file");
    if (st.st_uid != ::geteuid())
        return about(path, "belongs to another user");
    return std::nullopt;
}

// Keeps `fd`, open on `path`, only when it is a regular file of this
// user's; closes it otherwise.
Status own_regular_file(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error{failure("cannot read", path, err)};
    }
    if (auto why = refused(path, st)) {
        ::close(fd);
        return Error{*why};
    }
    return {};
}

// The lock beside the file: a file of its own, since the state file itself
// is replaced at every save.
Result<int> lock_bench(const std::string& path)
{
    const std::string lock_path = path + ".lock";
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error{errno == ELOOP ? about(lock_path, "is a symbolic link") : failure("cannot open", lock_path, errno)};
    if (Status own = own_regular_file(fd, lock_path); !own)
        return Error{own.error()};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return Error{err == EWOULDBLOCK ? message("bench busy: " + escaped(path) + " is in use by another program")
                                        : failure("cannot lock", lock_path, err)};
    }
    return fd;
}

// The file's text, nothing when there is no file; never follows a symbolic
// link, never reads anything but a regular file, never more than a state
// file can hold.
Result<std::optional<std::string>> read_state(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return Error{errno == ELOOP ? about(path, "is a symbolic link") : failure("cannot read", path, errno)};
    }
    if (Status own = own_regular_file(fd, path); !own)
        return Error{own.error()};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return Error{failure("cannot read", path, err)};
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > bench_state_max_size)
            break;   // the parser refuses it
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int64_t BenchState::real_wall_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<std::unique_ptr<BenchState>> BenchState::open(const char* path_text, std::array<SimAdapter*, 3> adapters,
                                                     Clock& clock, WallClock wall)
{
    if (!path_text || !*path_text)
        return Error{message("empty path")};
    const std::string path = path_text;
    const Result<int> locked = lock_bench(path);
    if (!locked)
        return Error{locked.error()};
    const int lock_fd = *locked;
    // A half-written state a kill left beside the file: ours, under the lock.
    ::unlink((path + ".tmp").c_str());

    const Result<std::optional<std::string>> read = read_state(path);
    if (!read) {
        ::close(lock_fd);
        return Error{read.error()};
    }
    BenchRecords loaded;
    if (*read) {
        Result<BenchRecords> parsed = parse_bench_state(**read);
        if (!parsed) {
            ::close(lock_fd);
            return Error{about(path, "is not a bench state file: " + parsed.error())};
        }
        loaded = *parsed;
    }

    const uint64_t now = clock.now_us();
    const int64_t wall_now = wall();
    bool complete = read->has_value();
    for (int i = 0; i < 3; ++i) {
        SimAdapter* a = adapters[i];
        if (!a)
            continue;
        if (const auto& r = loaded.lpt[i]) {
            const int64_t gap_ms = wall_now > r->saved_at_ms ? wall_now - r->saved_at_ms : 0;
            a->part().restore(*r, now, static_cast<uint64_t>(gap_ms) * 1000, a->part().state().powered);
        } else {
            complete = false;
        }
    }
    std::unique_ptr<BenchState> state(new BenchState(path, lock_fd, adapters, clock, std::move(wall), loaded));
    // A new file, or a port the file did not know: written when the bench
    // is put to use, so that a run stopped by a later configuration error
    // leaves nothing.
    state->unsaved_ = !complete;
    return state;
}

BenchState::BenchState(std::string path, int lock_fd, std::array<SimAdapter*, 3> adapters, Clock& clock,
                       WallClock wall, BenchRecords loaded)
    : path_(std::move(path)), lock_fd_(lock_fd), adapters_(adapters), clock_(clock), wall_(std::move(wall)),
      records_(std::move(loaded))
{
    for (int i = 0; i < 3; ++i)
        if (adapters_[i])
            saved_[i] = watched_now(i);
    static bool exit_hook = (std::atexit(&BenchState::finish_at_exit), true);
    (void)exit_hook;
    current.store(this);
}

BenchState::~BenchState()
{
    static_cast<void>(close());  // nobody is left to hear of a failed save
}

void BenchState::finish_at_exit()
{
    if (BenchState* s = current.load())
        static_cast<void>(s->close());  // at exit() nobody is left to hear of it
}

BenchState::Watched BenchState::watched(const PartRecord& r)
{
    return Watched{r.in_socket, r.thermostat, r.converting, r.continuous, r.done, r.output_active,
                   r.th, r.tl, r.config, r.ambient_c};
}

BenchState::Watched BenchState::watched_now(int lpt) const
{
    // No catch-up here: this runs at every port access, and a part that
    // is not being talked to has not moved since it was last saved.
    const SimPart& p = adapters_[lpt]->part();
    const PartState& s = p.state();
    // A store under way is saved as made; while it lands, what the file
    // holds is what the part will hold.
    for (const auto& st : s.stores)
        if (st.due)
            return watched(p.record(clock_.now_us(), 0));
    return Watched{s.powered, s.thermostat, s.converting, s.continuous, s.done, s.output_active,
                   s.th, s.tl, static_cast<uint8_t>(s.config & PartState::stored_config_bits), p.thermal().ambient_c};
}

void BenchState::install(Machine& m)
{
    uninstall();
    installed_ = &m;
    m.ports.add_observer(this);
    // Before the first change, so that a kill still leaves the bench.
    if (unsaved_)
        save();
}

void BenchState::uninstall()
{
    if (!installed_)
        return;
    installed_->ports.remove_observer(this);
    installed_ = nullptr;
}

void BenchState::on_port(bool, uint16_t, uint8_t)
{
    save_if_changed();
}

void BenchState::save_if_changed()
{
    if (!open_)
        return;
    for (int i = 0; i < 3; ++i) {
        if (adapters_[i] && watched_now(i) != saved_[i]) {
            save();
            return;
        }
    }
}

void BenchState::save()
{
    if (!open_)
        return;
    const uint64_t now = clock_.now_us();
    const int64_t wall_now = wall_();
    for (int i = 0; i < 3; ++i) {
        if (!adapters_[i])
            continue;
        adapters_[i]->catch_up();
        records_.lpt[i] = adapters_[i]->part().record(now, wall_now);
        saved_[i] = watched_now(i);
    }
    unsaved_ = false;
    std::string e = write_file(format_bench_state(records_));
    if (!e.empty() && error_.empty())
        error_ = e;
}

std::string BenchState::write_file(const std::string& text)
{
    // Under the lock nobody else writes FILE.tmp: one left by a kill is ours
    // to replace, and whatever else stands there is removed, not followed.
    const std::string tmp = path_ + ".tmp";
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
        return failure("cannot write", tmp, errno);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure("cannot write", tmp, errno);
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return failure("cannot write", tmp, err);
    }
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failure("cannot write", path_, err);
    }
    return {};
}

Status BenchState::close()
{
    if (!open_)
        return {};
    // A slot the program left under way finishes, as the adapter would.
    for (SimAdapter* a : adapters_)
        if (a)
            a->catch_up();
    save_if_changed();
    open_ = false;
    uninstall();
    ::close(lock_fd_);
    BenchState* self = this;
    current.compare_exchange_strong(self, nullptr);
    if (!error_.empty())
        return Error{error_};
    return {};
}

}  // namespace qv
