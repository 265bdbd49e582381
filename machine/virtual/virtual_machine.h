#pragma once
// A machine for tests: the console model with no terminal, a scripted
// keyboard, a tone recorder, a virtual clock and ports that record every
// access in order. Nothing here sleeps or touches the real terminal.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/machine.h"

namespace qv {

// Virtual time moves only when the program pauses (delay) and, a little, at
// every read of the tick count, so a busy wait that nothing answers still
// ends after its one to two ticks.
class VirtualClock final : public Clock {
public:
    static constexpr uint64_t default_tick_read_step_us = 10;

    uint64_t now_us() override { return now_; }
    uint32_t ticks() override;
    void sleep_until(uint64_t t_us) override;
    uint64_t next_tick_us() override;

    void advance(uint64_t us) { now_ += us; }
    void set_ticks(uint32_t count);  // the count reads `count`, just begun
    void set_tick_read_step(uint64_t us) { tick_read_step_ = us; }
    uint64_t tick_reads() const { return tick_reads_; }

private:
    uint64_t now_ = 0;
    int64_t midnight_offset_us_ = 0;  // time since local midnight = now_ + offset
    uint64_t tick_read_step_ = default_tick_read_step_us;
    uint64_t tick_reads_ = 0;
};

// Thrown when the program waits for a key and the script has none left:
// a test's way to stop a program that would otherwise wait for ever.
struct KeysExhausted : std::runtime_error {
    KeysExhausted() : std::runtime_error("keyboard script exhausted") {}
};

class ScriptedKeyboard final : public Terminal {
public:
    void present(const Console&) override { ++presents_; }
    bool key_waiting() override;
    int read_key() override;

    void type(std::string_view bytes);                 // plain bytes, as typed
    void extended(uint8_t scan_code);                  // prefix 0, then the code
    void push(std::initializer_list<int> bytes);
    bool empty() const { return keys_.empty(); }
    uint64_t presents() const { return presents_; }

    // Called when the program waits for a key and none is left; it may type more.
    std::function<void()> on_empty;
    // Called each time the program looks for a waiting key (kbhit).
    std::function<void()> on_poll;

private:
    std::deque<uint8_t> keys_;
    uint64_t presents_ = 0;
};

struct ToneEvent {
    unsigned hz;
    uint64_t start_us;
    uint64_t duration_us;
    friend bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

class ToneRecorder final : public Tone {
public:
    explicit ToneRecorder(Clock& clock) : clock_(clock) {}
    void start(unsigned hz) override;
    void stop() override;
    bool sounding() const { return playing_; }
    const std::vector<ToneEvent>& tones() const { return tones_; }
    void clear() { tones_.clear(); }

private:
    Clock& clock_;
    bool playing_ = false;
    unsigned hz_ = 0;
    uint64_t since_ = 0;
    std::vector<ToneEvent> tones_;
};

struct PortAccess {
    bool write;
    uint16_t address;
    uint8_t value;
    uint64_t t_us;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class PortRecorder final : public PortObserver {
public:
    explicit PortRecorder(Clock& clock) : clock_(clock) {}
    void on_port(bool write, uint16_t address, uint8_t value) override;
    const std::vector<PortAccess>& accesses() const { return accesses_; }
    void clear() { accesses_.clear(); }
    void set_enabled(bool on) { enabled_ = on; }

private:
    Clock& clock_;
    bool enabled_ = true;
    std::vector<PortAccess> accesses_;
};

// Owns a whole virtual machine and makes it current while it lives.
class VirtualMachine {
public:
    VirtualMachine();
    ~VirtualMachine();

    Machine machine;
    VirtualClock clock;
    ScriptedKeyboard keys;
    ToneRecorder tones{clock};
    PortRecorder ports{clock};

    // LPT1..3 as a test wants them; a base of 0 removes the port.
    void attach(int lpt, uint16_t base, PortDevice* device) { machine.ports.attach(lpt, base, device); }
    Console& console() { return machine.console; }

private:
    MachineScope scope_;
};

}  // namespace qv
