#include "link/slots.h"

#include <optional>

#include "link/port.h"
#include "machine/bus_layout.h"
#include "link/deadline.h"
#include "machine/dos.h"
#include "machine/stop.h"

// A time slot: the slot kind goes onto the data lines, a strobe on the
// control port starts it, and the adapter pulls the status line low while
// it works and releases it when done. Both waits share one deadline, and
// nothing pauses inside a slot: the program follows the adapter as fast as
// it can poll.

namespace qv {

namespace {

SlotWatcher* watcher = nullptr;

bool line_high()
{
    return (inportb(IN) & status_line) != 0;
}

// A program that is ending stops waiting for the adapter at once.
bool timed_out()
{
    return stopping() || deadline_passed(*sysclk, M);
}

void strobe()
{
    outportb(IN_OUT, control_rest);
    outportb(IN_OUT, control_strobe);
}

// The adapter pulls the line low when it takes the slot (the first wait,
// await_bit_take and await_take_watched below), and releases it when the
// slot is done.
bool await_release()
{
    for (;;) {
        if (line_high())
            return true;
        if (timed_out())
            return false;
    }
}

// Why a wait of a reset slot ended: the slot's verdict is taken from that,
// never by asking the count again, which may have passed (or been renewed)
// since.
enum class WaitEnd : uint8_t { moved, deadline, stopped };

// On a machine that may deschedule the program, a wait can miss a
// handshake: one that came and went while the program was away. The first
// wait of a reset slot is therefore watched. The handshake begins at the
// strobe (within take_window_us on any adapter) and lasts at least
// shortest_reset_handshake_us; a wait none of whose looks in that window lies
// further than that from the strobe or from the look before it cannot have
// missed it. Each look is timed from the clock read before the previous
// look to the clock read after it, so an absence anywhere in between
// counts.
constexpr uint64_t take_window_us = 1000;

// A reset slot's count, watched: a deadline that passed while the program
// was away (between two reads of the count further apart than any port
// access takes, even on a port that fails) says nothing of when the
// handshake ended, so the waits get a fresh one, a few times at most, and
// go on.
constexpr uint64_t away_between_reads_us = 1000;
constexpr int deadline_renewals = 3;

class WatchedCount {
public:
    WatchedCount() : read_at_(elapsed_us()) {}   // taken just after M is set

    // Whether the wait is over other than by the line, with the deadline
    // renewed where it passed unwatched.
    std::optional<WaitEnd> over()
    {
        if (stopping())
            return WaitEnd::stopped;
        bool passed = deadline_passed(*sysclk, M);
        uint64_t now = elapsed_us();
        if (passed && now - read_at_ > away_between_reads_us && renewals_ < deadline_renewals) {
            ++renewals_;
            M = *sysclk + 1;
            now = elapsed_us();
            passed = false;
        }
        read_at_ = now;
        return passed ? std::optional(WaitEnd::deadline) : std::nullopt;
    }

    int renewals() const { return renewals_; }

private:
    uint64_t read_at_;
    int renewals_ = 0;
};

struct Take {
    WaitEnd end;
    bool missed;          // a look came too late to be sure of the line
    uint64_t low_at = 0;  // the clock after the look that saw the line low
};

// The first wait, watched. `strobed`: the clock read just before the
// strobe; `judged`: the wait runs on whatever its looks, as a last attempt.
Take await_take_watched(uint64_t strobed, WatchedCount& count, bool judged)
{
    uint64_t before = strobed;   // no later than the previous look
    for (;;) {
        const uint64_t pre = elapsed_us();
        const bool high = line_high();
        const uint64_t post = elapsed_us();
        if (!high)
            return {WaitEnd::moved, false, post};
        if (!judged && before - strobed <= take_window_us && post - before > shortest_reset_handshake_us)
            return {WaitEnd::moved, true};
        if (const std::optional<WaitEnd> end = count.over())
            return {*end, false};
        before = pre;
    }
}

WaitEnd await_release_watched(WatchedCount& count)
{
    for (;;) {
        if (line_high())
            return WaitEnd::moved;
        if (const std::optional<WaitEnd> end = count.over())
            return *end;
    }
}

// A bit slot's handshake is short (a mode pulse's too), and on a port whose
// every access is a system call the program's looks can fall on both sides
// of it. The first wait is watched as a reset's is, with the bit slot's own
// shortest handshake, over the gaps that begin before an adapter must have
// answered; one that may have missed it ends as soon as the line has read
// high for longer than any adapter takes to answer a strobe, since a
// handshake not begun by then never comes. A wait whose looks came in time
// is the design's: it runs to the deadline.
struct BitTake {
    bool low = false;
    bool ended_unseen = false;
    uint64_t low_at = 0;   // the clock after the look that saw the line low
};

// `strobing` and `strobed`: the clock read before and after the strobe.
BitTake await_bit_take(uint64_t strobing, uint64_t strobed)
{
    uint64_t before = strobing;
    bool unsure = false;
    for (;;) {
        const uint64_t pre = elapsed_us();
        const bool high = line_high();
        const uint64_t post = elapsed_us();
        if (!high)
            return {true, false, post};
        unsure = unsure || (before < strobed + longest_take_us && post - before > shortest_bit_handshake_us);
        if (unsure && pre - strobed > longest_take_us)
            return {false, true, 0};
        if (timed_out())
            return {};
        before = pre;
    }
}

// What a watcher hears of a bit slot or pulse.
void tell(int kind, int result, uint64_t strobed, const BitTake& take, bool released)
{
    SlotRecord r;
    r.kind = kind;
    r.result = result;
    r.taken = take.low;
    r.released = take.low && released;
    r.ended_unseen = take.ended_unseen;
    if (take.low) {
        r.take_us = take.low_at - strobed;
        if (released)
            r.handshake_us = elapsed_us() - take.low_at;
    }
    watcher->on_slot(r);
}

uint8_t slot_data(int command)
{
    switch (command) {
    case slot_reset: return data_reset;
    case slot_write0: return data_write0;
    default: return data_idle;
    }
}

// A reset slot whose wait may have missed the handshake is performed again
// rather than judged: only a reset left unanswered while the program was
// looking counts as no answer. The last attempt is judged as it went, so a
// missing part still costs a bounded time. Answered means the line went low
// and came back before the deadline, as the waits saw it.
int reset_slot()
{
    int renewals = 0;
    for (int attempt = 1;; ++attempt) {
        M = *sysclk + 1;
        WatchedCount count;
        outportb(OUT, data_reset);
        const uint64_t strobing = elapsed_us();
        strobe();
        const uint64_t strobed = watcher ? elapsed_us() : strobing;
        const bool last = attempt == reset_attempts;
        const Take take = await_take_watched(strobing, count, last);
        outportb(OUT, data_idle);
        const WaitEnd release = await_release_watched(count);
        renewals += count.renewals();
        if (take.missed && !last && !stopping())
            continue;
        const int result = !take.missed && take.end == WaitEnd::moved && release == WaitEnd::moved ? 1 : 0;
        if (watcher) {
            SlotRecord r;
            r.result = result;
            r.taken = !take.missed && take.end == WaitEnd::moved;
            r.released = result == 1;
            if (r.taken)
                r.take_us = take.low_at - strobed;
            if (r.released)
                r.handshake_us = elapsed_us() - take.low_at;
            r.attempts = attempt;
            r.renewals = renewals;
            watcher->on_slot(r);
        }
        return result;
    }
}

}  // namespace

// Once the program is ending no slot starts: a transaction cut short is
// one the part drops at its next reset, never a wrong value written.
int send_5206(int command)
{
    if (stopping())
        return 0;
    if (command == slot_reset)
        return reset_slot();
    M = *sysclk + 1;
    outportb(OUT, slot_data(command));
    const uint64_t strobing = elapsed_us();
    strobe();
    const uint64_t strobed = elapsed_us();
    const BitTake take = await_bit_take(strobing, strobed);
    outportb(OUT, data_idle);
    const bool released = await_release();
    outportb(OUT, data_write0);
    const int result = line_high() ? 1 : 0;
    if (watcher)
        tell(command, result, strobed, take, released);
    return result;
}

void toggle()
{
    if (stopping())
        return;
    M = *sysclk + 1;
    const uint64_t strobing = elapsed_us();
    strobe();
    const uint64_t strobed = elapsed_us();
    const BitTake take = await_bit_take(strobing, strobed);   // a mode pulse is as short as a bit slot
    const bool released = await_release();
    if (watcher)
        tell(slot_mode_pulse, 0, strobed, take, released);
}

void watch_slots(SlotWatcher* w)
{
    watcher = w;
}

void mode()
{
    outportb(OUT, data_mode);
    for (int i = 0; i < mode_train_pulses; ++i)
        toggle();
    outportb(OUT, data_idle);
}

}  // namespace qv
