/*
 * Replaces real devices with simulated ones: tick reads and sleeps move the clock, keys come from
 * a queue, and tones and port accesses are logged with virtual times. The constructor plugs them
 * into the machine.
 */
#include "machine/virtual/virtual_machine.h"

#include "machine/stop.h"
#include "machine/ticks.h"

namespace qv {

uint32_t VirtualClock::ticks()
{
    // Reading costs time, so a loop that polls ticks() moves forward whenever the step is not
    // zero.
    now_ += tick_read_step_;
    ++tick_reads_;
    int64_t since_midnight = static_cast<int64_t>(now_) + midnight_offset_us_;
    return static_cast<uint32_t>(ticks_in_us(static_cast<uint64_t>(since_midnight)) % ticks_per_day);
}

void VirtualClock::sleep_until(uint64_t t_us)
{
    if (t_us > now_)
        now_ = t_us;
}

uint64_t VirtualClock::next_tick_us()
{
    const uint64_t since_midnight = static_cast<uint64_t>(static_cast<int64_t>(now_) + midnight_offset_us_);
    // Works from midnight, then shifts back to clock time: now 50,000 with offset 10,000 is 60,000
    // us, in tick 1; tick 2 begins at 109,851, so the result is 99,851.
    return now_ + us_of_tick(ticks_in_us(since_midnight) + 1) - since_midnight;
}

void VirtualClock::set_ticks(uint32_t count)
{
    // The next read adds one step; start that far before the tick begins,
    // so the first read lands exactly on it.
    midnight_offset_us_ = static_cast<int64_t>(us_of_tick(count)) - static_cast<int64_t>(now_ + tick_read_step_);
}

bool ScriptedKeyboard::key_waiting()
{
    // Runs before the test, so keys the hook queues count at once.
    if (on_poll)
        on_poll();
    return !keys_.empty();
}

int ScriptedKeyboard::read_key()
{
    // The hook may queue keys or request a stop; both are checked after it, the stop first.
    if (keys_.empty() && on_empty)
        on_empty();
    if (stopping())
        return 0;  // as a real keyboard wait, which a stop ends
    if (keys_.empty())
        throw KeysExhausted();
    int k = keys_.front();
    keys_.pop_front();
    return k;
}

void ScriptedKeyboard::type(std::string_view bytes)
{
    for (char c : bytes)
        keys_.push_back(static_cast<uint8_t>(c));
}

void ScriptedKeyboard::extended(uint8_t scan_code)
{
    // One extended key takes two reads: 0, then its scan code.
    keys_.push_back(0);
    keys_.push_back(scan_code);
}

void ScriptedKeyboard::push(std::initializer_list<int> bytes)
{
    for (int b : bytes)
        keys_.push_back(static_cast<uint8_t>(b));
}

void ToneRecorder::start(unsigned hz)
{
    // Ends the sounding tone first, so that it is recorded with its own length.
    if (playing_)
        stop();
    playing_ = true;
    hz_ = hz;
    since_ = clock_.now_us();
}

void ToneRecorder::stop()
{
    if (!playing_)
        return;
    tones_.push_back(ToneEvent{hz_, since_, clock_.now_us() - since_});
    playing_ = false;
}

void PortRecorder::on_port(bool write, uint16_t address, uint8_t value)
{
    if (enabled_)
        accesses_.push_back(PortAccess{write, address, value, clock_.now_us()});
}

VirtualMachine::VirtualMachine() : scope_(machine)
{
    machine.clock = &clock;
    machine.terminal = &keys;
    machine.tone = &tones;
    machine.ports.add_observer(&ports);
}

VirtualMachine::~VirtualMachine()
{
    machine.ports.remove_observer(&ports);
}

}  // namespace qv
