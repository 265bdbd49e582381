#pragma once
// A small Value Change Dump writer for 1-bit wires, with a 1 us timescale.
//
// Output goes through a fixed buffer straight to a file descriptor with
// write(2): the buffer is flushed when it fills, when the time written has
// moved on by `flush_interval_us` since the last flush, on `flush()` and on
// `finish()`. `flush_from_signal()` writes what is buffered using only
// async-signal-safe calls, so a crash handler can save the last moments.
// A file that cannot take a write (a full disk, the file size limit) is
// cut back to its last complete time step and written no more.
//
// A change goes to the time it is given, or later: times only increase, and
// a wire never changes twice at one time stamp, so a pulse narrower than the
// timescale is drawn one microsecond wide and the changes after it follow on.
// A change at #0 replaces an initial value, as when the levels become known
// only once the header is out.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/result.h"

namespace qv {

enum class Level : char { low = '0', high = '1', unknown = 'x' };

constexpr Level level_of(bool b)
{
    return b ? Level::high : Level::low;
}

class VcdWriter {
public:
    using Wire = int;
    static constexpr int max_wires = 52;  // identifiers a..z, A..Z
    static constexpr uint64_t flush_interval_us = 100'000;

    // Creates `path`, or truncates it when it is a regular file of this
    // user's; a symbolic link, a pipe, a device or another user's file is
    // refused untouched. An error is the reason ("Permission denied").
    static Result<std::unique_ptr<VcdWriter>> create(const char* path);

    explicit VcdWriter(int fd);  // takes ownership of an open descriptor
    ~VcdWriter();                // closes the descriptor (does not finish)
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    // ---- declarations, before end_definitions() ----
    void date(std::string_view text);
    void version(std::string_view text);
    void comment(std::string_view text);
    void scope(std::string_view module);
    void upscope();
    // Returns -1 when max_wires are already declared.
    Wire wire(std::string_view name, Level initial);
    // Ends the header and writes every initial value at #0, then flushes.
    void end_definitions();

    // ---- changes ----
    void change(uint64_t t_us, Wire w, Level level);
    void change(uint64_t t_us, Wire w, bool level) { change(t_us, w, level_of(level)); }
    Level level(Wire w) const { return levels_[static_cast<size_t>(w)]; }
    uint64_t last_time() const { return now_; }

    void flush();
    // Writes a last time stamp, so that readers show the final levels up to
    // `t_us`, then flushes.
    void finish(uint64_t t_us);
    void flush_from_signal() noexcept;

    bool pending() const { return used_.load(std::memory_order_relaxed) != 0; }
    int error_number() const { return errno_; }  // 0 while every write succeeded

private:
    static constexpr size_t capacity = 1 << 16;
    static constexpr size_t record_max = 64;  // one time stamp and one change
    static constexpr uint64_t never = ~uint64_t{0};

    void put(std::string_view text);
    void section(std::string_view keyword, std::string_view text);
    void reserve(size_t n);
    void commit(size_t end);
    bool write_all(const char* data, size_t n) noexcept;

    int fd_;
    int errno_ = 0;
    bool defined_ = false;
    int wire_count_ = 0;
    uint64_t now_ = 0;
    bool stamped_ = false;  // a time stamp follows the initial values
    uint64_t flushed_at_ = 0;
    std::array<Level, max_wires> levels_{};
    std::array<uint64_t, max_wires> changed_at_{};
    // Bytes [0, used_) are whole records, ready to be written.
    std::atomic<size_t> used_{0};
    // What reached the file: its size, and where its last time stamp begins.
    uint64_t file_size_ = 0;
    uint64_t last_stamp_at_ = 0;
    bool stamp_written_ = false;
    std::array<char, capacity> buffer_;
};

}  // namespace qv
