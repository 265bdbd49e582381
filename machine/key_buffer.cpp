/*
 * A ring of fixed-size entries that put fills at the tail and take empties from the head, while
 * pending_ holds a second byte outside the ring.
 */
#include "machine/key_buffer.h"

namespace qv {

bool KeyBuffer::put(std::span<const uint8_t> key)
{
    if (key.empty() || key.size() > 2)
        return false;
    if (count_ == capacity) {
        ++dropped_;
        return false;
    }
    // With head_ 13 and count_ 4 the tail is 17 % 15 = 2, past the wrap.
    Entry& e = entries_[(head_ + count_) % capacity];
    e.size = static_cast<uint8_t>(key.size());
    for (size_t i = 0; i < key.size(); ++i)
        e.bytes[i] = key[i];
    ++count_;
    return true;
}

uint8_t KeyBuffer::take()
{
    if (pending_) {
        uint8_t b = *pending_;
        pending_.reset();
        return b;
    }
    if (count_ == 0)
        return 0;
    const Entry& e = entries_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    if (e.size == 2)
        pending_ = e.bytes[1];
    return e.bytes[0];
}

size_t KeyBuffer::drop_keys()
{
    size_t n = count_;
    head_ = 0;
    count_ = 0;
    return n;
}

}  // namespace qv
