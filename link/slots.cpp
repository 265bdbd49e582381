#include "link/slots.h"

#include <algorithm>
#include <optional>

#include "link/deadline.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"
#include "machine/stop.h"
#include "machine/ticks.h"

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
    return (inportb(link().IN) & status_line) != 0;
}

void strobe()
{
    outportb(link().IN_OUT, control_rest);
    outportb(link().IN_OUT, control_strobe);
}

// Why a wait ended: a slot's verdict is taken from that, never by asking
// the count again, which may have passed (or been renewed) since.
enum class WaitEnd : uint8_t { moved, deadline, stopped };

// A reset slot's count is watched: a deadline that passed while the
// program was away (between two reads of the count further apart than any
// port access takes, even on a port that fails) says nothing of when the
// handshake ended, so the waits get a fresh one, a few times at most, and
// go on.
constexpr uint64_t away_between_reads_us = 1000;
constexpr int deadline_renewals = 3;

// The deadline of one slot or pulse, which both its waits share. It is the
// link's M, and only the slot under way sets it: once as it starts, and
// again where a watched count renews it.
class SlotDeadline {
public:
    enum class Renewal : uint8_t { none, when_away };

    explicit SlotDeadline(Renewal renewal) : renewal_(renewal)
    {
        link().M = *sysclk + 1;
        read_at_ = elapsed_us();
    }

    // Whether the wait is over other than by the line. A program that is
    // ending stops waiting for the adapter at once.
    std::optional<WaitEnd> over()
    {
        if (stopping())
            return WaitEnd::stopped;
        bool passed = deadline_passed(*sysclk, link().M);
        if (renewal_ == Renewal::when_away) {
            uint64_t now = elapsed_us();
            if (passed && now - read_at_ > away_between_reads_us && renewals_ < deadline_renewals) {
                ++renewals_;
                link().M = *sysclk + 1;
                now = elapsed_us();
                passed = false;
            }
            read_at_ = now;
        }
        return passed ? std::optional(WaitEnd::deadline) : std::nullopt;
    }

    int renewals() const { return renewals_; }

    // The wait slept until `t`: a sleep is no absence, only waking late is.
    void slept_until(uint64_t t) { read_at_ = std::max(read_at_, t); }

private:
    Renewal renewal_;
    uint64_t read_at_ = 0;
    int renewals_ = 0;
};

// On a machine that may deschedule the program, a wait can miss a
// handshake: one that came and went while the program was away. The first
// wait of every slot is therefore watched. The handshake begins within a
// window after the strobe and lasts at least a shortest time; a wait none
// of whose looks that begin in the window lies further than that from the
// strobe or from the look before it cannot have missed it.
struct TakeRule {
    uint64_t window_us;
    uint64_t shortest_handshake_us;
};

// A reset's handshake begins within a millisecond on any adapter.
constexpr TakeRule reset_take{1000, shortest_reset_handshake_us};
constexpr TakeRule bit_take{longest_take_us, shortest_bit_handshake_us};

// The looks of a first wait. Each is timed from the clock read before the
// previous look to the clock read after it, so an absence anywhere in
// between counts.
class Looks {
public:
    struct Look {
        bool high;
        uint64_t began;      // the clock just before the look
        uint64_t seen;       // the clock just after it
        bool may_have_missed;
    };

    // `strobing` and `strobed`: the clock read before and after the strobe.
    Looks(const TakeRule& rule, uint64_t strobing, uint64_t strobed)
        : rule_(rule), strobed_(strobed), before_(strobing)
    {
    }

    Look next()
    {
        const uint64_t began = elapsed_us();
        const bool high = line_high();
        const uint64_t seen = elapsed_us();
        const bool missed = before_ <= strobed_ + rule_.window_us && seen - before_ > rule_.shortest_handshake_us;
        before_ = began;
        return {high, began, seen, missed};
    }

    // A handshake not begun by `t` never comes.
    bool past_window(uint64_t t) const { return t > strobed_ + rule_.window_us; }

private:
    TakeRule rule_;
    uint64_t strobed_;
    uint64_t before_;   // no later than the previous look
};

struct Take {
    WaitEnd end;
    bool missed;          // a look came too late to be sure of the line
    uint64_t low_at = 0;  // the clock after the look that saw the line low

    bool low() const { return end == WaitEnd::moved && !missed; }
};

// Once the take window has passed with no handshake, none can begin before
// the deadline, so the rest of the wait sleeps between its looks instead
// of spinning: a missing part or adapter would otherwise take a whole core
// from every other program. It looks again at each change of the tick
// count, the only thing that can still end it, so the deadline ends the
// wait when it always did and every line is driven as before; only the
// looks in between are gone. A signal wakes it at once, and a program that
// is ending stops waiting at that look.
constexpr uint64_t sleeping_look_us = us_of_tick(1);   // where the clock cannot say when the count changes

// What a first wait does with a look that may have missed the handshake:
// a reset ends at once, to be performed again, unless it is the last
// attempt, which is judged as it went; a bit slot's or pulse's handshake is
// short and not repeated, so its wait ends once the line has read high past
// the take window. A wait whose looks came in time is the design's: it
// runs to the deadline.
enum class OnMiss : uint8_t { end_at_once, ignore, end_past_window };

// The first wait: until the adapter pulls the line low.
Take await_take(Looks& looks, SlotDeadline& deadline, OnMiss on_miss)
{
    bool unsure = false;
    for (;;) {
        const Looks::Look look = looks.next();
        if (!look.high)
            return {WaitEnd::moved, false, look.seen};
        unsure = unsure || (on_miss != OnMiss::ignore && look.may_have_missed);
        if (unsure && (on_miss == OnMiss::end_at_once || looks.past_window(look.began)))
            return {WaitEnd::moved, true};
        if (const std::optional<WaitEnd> end = deadline.over())
            return {*end, false};
        if (!unsure && looks.past_window(look.began))
            deadline.slept_until(nap_until(look.seen + sleeping_look_us));
    }
}

// The second wait: until the adapter releases the line, the slot done.
// A line still low longest_handshake_us after the wait began is held by an
// unanswered reset, a fault or an adapter slower than ours: the rest of the
// wait sleeps between its looks, each sleep twice the one before (and none
// past a change of the count), so a slow adapter's release is still seen
// within twice its time while a line that never comes back costs a few
// looks.
WaitEnd await_release(SlotDeadline& deadline)
{
    const uint64_t began = elapsed_us();
    uint64_t sleep_us = longest_handshake_us;
    for (;;) {
        if (line_high())
            return WaitEnd::moved;
        if (const std::optional<WaitEnd> end = deadline.over())
            return *end;
        const uint64_t now = elapsed_us();
        if (now - began > longest_handshake_us) {
            deadline.slept_until(nap_until(now + sleep_us));
            sleep_us = std::min(2 * sleep_us, sleeping_look_us);
        }
    }
}

// What a watcher hears of one slot or pulse.
struct Told {
    SlotKind kind;
    int result;
    uint64_t strobed;
    Take take;
    bool released;
    int attempts = 1;
    int renewals = 0;
};

void tell(const Told& t)
{
    if (!watcher)
        return;
    SlotRecord r;
    r.kind = t.kind;
    r.result = t.result;
    r.taken = t.take.low();
    r.released = r.taken && t.released;
    r.ended_unseen = t.kind != slot_reset && t.take.missed;
    if (r.taken)
        r.take_us = t.take.low_at - t.strobed;
    if (r.released)
        r.handshake_us = elapsed_us() - t.take.low_at;
    r.attempts = t.attempts;
    r.renewals = t.renewals;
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

// The strobe, with the clock read on both sides of it.
struct Strobe {
    uint64_t strobing, strobed;
};

Strobe timed_strobe()
{
    const uint64_t strobing = elapsed_us();
    strobe();
    return {strobing, elapsed_us()};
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
        SlotDeadline deadline(SlotDeadline::Renewal::when_away);
        outportb(link().OUT, data_reset);
        const Strobe s = timed_strobe();
        Looks looks(reset_take, s.strobing, s.strobed);
        const bool last = attempt == reset_attempts;
        const Take take = await_take(looks, deadline, last ? OnMiss::ignore : OnMiss::end_at_once);
        outportb(link().OUT, data_idle);
        const WaitEnd release = await_release(deadline);
        renewals += deadline.renewals();
        if (take.missed && !last && !stopping())
            continue;
        const bool released = release == WaitEnd::moved;
        const int result = take.low() && released ? 1 : 0;
        tell({slot_reset, result, s.strobed, take, released, attempt, renewals});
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
    SlotDeadline deadline(SlotDeadline::Renewal::none);
    outportb(link().OUT, slot_data(command));
    const Strobe s = timed_strobe();
    Looks looks(bit_take, s.strobing, s.strobed);
    const Take take = await_take(looks, deadline, OnMiss::end_past_window);
    outportb(link().OUT, data_idle);
    const bool released = await_release(deadline) == WaitEnd::moved;
    outportb(link().OUT, data_write0);
    const int result = line_high() ? 1 : 0;
    tell({static_cast<SlotKind>(command), result, s.strobed, take, released});
    return result;
}

// A mode pulse is as short as a bit slot.
void toggle()
{
    if (stopping())
        return;
    SlotDeadline deadline(SlotDeadline::Renewal::none);
    const Strobe s = timed_strobe();
    Looks looks(bit_take, s.strobing, s.strobed);
    const Take take = await_take(looks, deadline, OnMiss::end_past_window);
    const bool released = await_release(deadline) == WaitEnd::moved;
    tell({slot_mode_pulse, 0, s.strobed, take, released});
}

void watch_slots(SlotWatcher* w)
{
    watcher = w;
}

void mode()
{
    outportb(link().OUT, data_mode);
    for (int i = 0; i < mode_train_pulses; ++i)
        toggle();
    outportb(link().OUT, data_idle);
}

}  // namespace qv
