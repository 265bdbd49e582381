#pragma once
// The PC BIOS keyboard buffer: room for 15 keystrokes, taken in the order
// they were typed. A key that finds it full is dropped, as the BIOS drops
// it, so that a paste of any length costs at most a buffer's worth of
// refused keys. An extended key is one keystroke, its prefix and scan code
// one entry; once its prefix has been taken the scan code waits outside
// the buffer for the next read, as the DOS keyboard read keeps it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qv {

class KeyBuffer {
public:
    static constexpr size_t capacity = 15;

    // A key of one or two bytes; false when it was dropped.
    bool put(std::span<const uint8_t> key);
    bool waiting() const { return pending_.has_value() || count_ > 0; }
    // The next byte; only when waiting().
    uint8_t take();

    // Drops every whole key waiting (not a scan code whose prefix has
    // been taken); how many there were.
    size_t drop_keys();

    size_t keys() const { return count_; }
    uint64_t dropped() const { return dropped_; }

private:
    struct Entry {
        std::array<uint8_t, 2> bytes{};
        uint8_t size = 0;
    };
    std::array<Entry, capacity> entries_{};
    size_t head_ = 0;
    size_t count_ = 0;
    std::optional<uint8_t> pending_;
    uint64_t dropped_ = 0;
};

}  // namespace qv
