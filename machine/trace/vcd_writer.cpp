#include "machine/trace/vcd_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace qv {
namespace {

constexpr char wire_id(int w)
{
    return static_cast<char>(w < 26 ? 'a' + w : 'A' + (w - 26));
}

}  // namespace

Result<std::unique_ptr<VcdWriter>> VcdWriter::create(const char* path)
{
    // Not through a symbolic link, and without waiting for a reader should
    // the name be a pipe; nothing is truncated before the checks below.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            return Error{"it is a symbolic link"};
        if (errno == ENXIO)
            return Error{"it is not a regular file"};  // a pipe with no reader, a socket
        return Error{std::strerror(errno)};
    }
    auto refuse = [fd](std::string why) {
        ::close(fd);
        return Error{std::move(why)};
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    if (st.st_uid != ::geteuid())
        return refuse("the file belongs to another user");
    const int flags = ::fcntl(fd, F_GETFL);
    if (::ftruncate(fd, 0) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(std::strerror(errno));
    return std::make_unique<VcdWriter>(fd);
}

VcdWriter::VcdWriter(int fd) : fd_(fd)
{
    levels_.fill(Level::unknown);
    changed_at_.fill(never);
    put("$timescale 1 us $end\n");
}

VcdWriter::~VcdWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void VcdWriter::reserve(size_t n)
{
    if (used_.load(std::memory_order_relaxed) + n > capacity)
        flush();
}

void VcdWriter::commit(size_t end)
{
    // A signal handler in this thread must see the bytes before the length.
    std::atomic_signal_fence(std::memory_order_release);
    used_.store(end, std::memory_order_relaxed);
}

void VcdWriter::put(std::string_view text)
{
    while (!text.empty()) {
        reserve(std::min(text.size(), capacity));
        size_t used = used_.load(std::memory_order_relaxed);
        size_t n = std::min(text.size(), capacity - used);
        std::memcpy(buffer_.data() + used, text.data(), n);
        commit(used + n);
        text.remove_prefix(n);
    }
}

void VcdWriter::section(std::string_view keyword, std::string_view text)
{
    put(keyword);
    put(" ");
    put(text);
    put(" $end\n");
}

void VcdWriter::date(std::string_view text) { section("$date", text); }
void VcdWriter::version(std::string_view text) { section("$version", text); }
void VcdWriter::comment(std::string_view text) { section("$comment", text); }

void VcdWriter::scope(std::string_view module)
{
    put("$scope module ");
    put(module);
    put(" $end\n");
}

void VcdWriter::upscope()
{
    put("$upscope $end\n");
}

VcdWriter::Wire VcdWriter::wire(std::string_view name, Level initial)
{
    if (defined_ || wire_count_ == max_wires)
        return -1;
    Wire w = wire_count_++;
    levels_[static_cast<size_t>(w)] = initial;
    char id[2] = {wire_id(w), 0};
    put("$var wire 1 ");
    put(id);
    put(" ");
    put(name);
    put(" $end\n");
    return w;
}

void VcdWriter::end_definitions()
{
    if (defined_)
        return;
    put("$enddefinitions $end\n#0\n$dumpvars\n");
    for (int w = 0; w < wire_count_; ++w) {
        char line[3] = {static_cast<char>(levels_[static_cast<size_t>(w)]), wire_id(w), '\n'};
        put(std::string_view(line, sizeof line));
    }
    put("$end\n");
    defined_ = true;
    flush();
}

void VcdWriter::change(uint64_t t_us, Wire w, Level level)
{
    size_t i = static_cast<size_t>(w);
    if (!defined_ || w < 0 || w >= wire_count_ || levels_[i] == level)
        return;
    uint64_t at = std::max(t_us, now_);
    if (at == changed_at_[i])
        ++at;

    reserve(record_max);
    size_t used = used_.load(std::memory_order_relaxed);
    char* p = buffer_.data() + used;
    if (at != now_ || !stamped_) {
        *p++ = '#';
        p = std::to_chars(p, buffer_.data() + capacity, at).ptr;
        *p++ = '\n';
        now_ = at;
        stamped_ = true;
    }
    *p++ = static_cast<char>(level);
    *p++ = wire_id(w);
    *p++ = '\n';
    commit(static_cast<size_t>(p - buffer_.data()));

    levels_[i] = level;
    changed_at_[i] = at;
    if (at - flushed_at_ >= flush_interval_us)
        flush();
}

void VcdWriter::flush()
{
    flushed_at_ = now_;
    size_t n = used_.load(std::memory_order_relaxed);
    if (n == 0)
        return;
    // Empty first: a crash while writing loses these bytes rather than
    // writing them twice, which would send time backwards.
    used_.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (errno_ == 0 && !write_all(buffer_.data(), n))
        errno_ = errno;
}

void VcdWriter::finish(uint64_t t_us)
{
    if (defined_ && t_us > now_) {
        char line[32];
        line[0] = '#';
        char* p = std::to_chars(line + 1, line + sizeof line - 1, t_us).ptr;
        *p++ = '\n';
        put(std::string_view(line, static_cast<size_t>(p - line)));
        now_ = t_us;
    }
    flush();
}

void VcdWriter::flush_from_signal() noexcept
{
    size_t n = used_.load(std::memory_order_relaxed);
    if (n == 0 || errno_ != 0)
        return;
    used_.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    int saved = errno;
    write_all(buffer_.data(), n);
    errno = saved;
}

namespace {

// Where the last time stamp of `n` bytes of whole records begins, or `n`
// when there is none. A record starts a line; only a time stamp's starts
// with '#'.
size_t last_stamp(const char* data, size_t n) noexcept
{
    for (size_t i = n; i-- > 0;)
        if (data[i] == '#' && (i == 0 || data[i - 1] == '\n'))
            return i;
    return n;
}

}  // namespace

// When the file cannot take all of `data` (a full disk, the file size
// limit), it is cut back to the end of its last complete time step, so that
// it stays a valid VCD. Async-signal-safe.
bool VcdWriter::write_all(const char* data, size_t n) noexcept
{
    size_t done = 0;
    int failed = 0;
    while (done < n) {
        ssize_t k = ::write(fd_, data + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            failed = k < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(k);
    }
    if (size_t at = last_stamp(data, done); at < done) {
        last_stamp_at_ = file_size_ + at;
        stamp_written_ = true;
    }
    file_size_ += done;
    if (failed == 0)
        return true;
    // The step the file ends in is whole only when what did not fit begins
    // the next one.
    const bool at_step_end = data[done] == '#' && (done == 0 || data[done - 1] == '\n');
    if (!at_step_end && stamp_written_ && ::ftruncate(fd_, static_cast<off_t>(last_stamp_at_)) == 0)
        file_size_ = last_stamp_at_;
    errno = failed;
    return false;
}

}  // namespace qv
