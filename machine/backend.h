#pragma once
// The small interfaces behind which each platform serves the machine:
// a clock, a terminal (screen and keyboard), a tone output and the devices
// on the parallel ports. The rest of the program never sees which backend
// is in use.

#include <cstdint>

namespace qv {

class Console;

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t now_us() = 0;             // monotonic microseconds
    virtual uint32_t ticks() = 0;              // BIOS count of ticks since local midnight
    virtual void sleep_until(uint64_t t_us) = 0;
    // A short sleep inside a wait that looks at a port line: until `t_us`,
    // or sooner when a signal comes, serving nothing meanwhile.
    virtual void nap_until(uint64_t t_us) { sleep_until(t_us); }
    // When the tick count next changes; a clock that cannot tell says
    // never, and a wait then wakes by its own period alone.
    virtual uint64_t next_tick_us() { return UINT64_MAX; }
};

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void present(const Console& console) = 0;  // show what changed
    virtual bool key_waiting() = 0;                    // consumes nothing
    virtual int read_key() = 0;                        // one PC key byte, waits for it (not once stopping)
};

class Tone {
public:
    virtual ~Tone() = default;
    virtual void start(unsigned hz) = 0;
    // A tone that sounds goes on for `ms` more (the delay after start). A
    // backend that renders its sound ahead, a sound card, takes that much.
    virtual void sustain(unsigned ms) { (void)ms; }
    virtual void stop() = 0;
};

// A device on a parallel port, seen as the PC sees it: three registers in
// raw PC register values.
enum class PortReg : uint8_t { data = 0, status = 1, control = 2 };

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(PortReg reg) = 0;
    virtual void write(PortReg reg, uint8_t value) = 0;
    // The user has put the part or the port back (the link-loss prompt's
    // 'c'): a device that holds a system resource opens it again if the
    // system replaced it meanwhile.
    virtual void reconnect() {}
};

// Sees every port access in order (recording, tracing).
class PortObserver {
public:
    virtual ~PortObserver() = default;
    virtual void on_port(bool write, uint16_t address, uint8_t value) = 0;
};

}  // namespace qv
