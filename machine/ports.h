#pragma once
// The PC's three parallel ports: their BIOS table entries and what is
// attached to each. Byte I/O is dispatched by address to the device whose
// data, status or control register it reaches; any other address reads
// 0xFF and ignores writes.

#include <array>
#include <cstdint>
#include <vector>

#include "machine/backend.h"

namespace qv {

inline constexpr std::array<uint16_t, 3> classic_lpt_bases = {0x378, 0x278, 0x3BC};

class PortBus {
public:
    // lpt 1..3; a base of 0 means the port does not exist. The device may be
    // null for a port that exists with nothing behind it.
    void attach(int lpt, uint16_t base, PortDevice* device);
    void detach_all();
    uint16_t base(int lpt) const;      // the BIOS table entry, 0 when absent
    PortDevice* device(int lpt) const;

    uint8_t in(uint16_t address);
    void out(uint16_t address, uint8_t value);
    // PortDevice::reconnect of the device at `base`.
    void reconnect(uint16_t base);

    // Called with the device of the port the program's accesses move to (the
    // user chose another one), so a device that holds a resource can give it back.
    void set_selection_hook(void (*hook)(const PortDevice* device)) { selection_hook_ = hook; }

    void add_observer(PortObserver* observer);
    void remove_observer(PortObserver* observer);

private:
    struct Slot {
        uint16_t base = 0;
        PortDevice* device = nullptr;
    };
    PortDevice* route(uint16_t address, PortReg& reg);

    std::array<Slot, 3> slots_{};
    std::vector<PortObserver*> observers_;  // grows: no observer is ever dropped
    int active_lpt_ = 0;
    void (*selection_hook_)(const PortDevice* device) = nullptr;
};

// A port that exists with nothing plugged in: the status lines float high,
// data and control read back what was last written.
class FloatingPort final : public PortDevice {
public:
    static constexpr uint8_t floating_status = 0x7F;  // all lines high; busy reads inverted
    uint8_t read(PortReg reg) override;
    void write(PortReg reg, uint8_t value) override;

private:
    uint8_t data_ = 0xFF;
    uint8_t control_ = 0x0C;
};

}  // namespace qv
