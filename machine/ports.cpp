/*
 * Maps an I/O address to one of three port slots and passes the byte on to the device there. in
 * and out both go through route, which finds the slot, works out the register and reports a change
 * of port to the selection hook before the device is touched. Devices and observers are held as
 * plain pointers, so they must stay alive while attached.
 */
#include "machine/ports.h"

namespace qv {

void PortBus::attach(int lpt, uint16_t base, PortDevice* device)
{
    if (lpt < 1 || lpt > 3)
        return;
    slots_[lpt - 1] = Slot{base, base ? device : nullptr};
}

void PortBus::detach_all()
{
    slots_ = {};
}

uint16_t PortBus::base(int lpt) const
{
    return (lpt >= 1 && lpt <= 3) ? slots_[lpt - 1].base : 0;
}

PortDevice* PortBus::device(int lpt) const
{
    return (lpt >= 1 && lpt <= 3) ? slots_[lpt - 1].device : nullptr;
}

PortDevice* PortBus::route(uint16_t address, PortReg& reg)
{
    for (int i = 0; i < 3; ++i) {
        const Slot& s = slots_[i];
        // On a port at 0x378, address 0x37A gives offset 2 and 0x37B is no longer its own. If two
        // slots overlap, the lower LPT number wins.
        if (s.base != 0 && s.device && address >= s.base && address - s.base < 3) {
            reg = static_cast<PortReg>(address - s.base);
            if (active_lpt_ != i + 1) {
                active_lpt_ = i + 1;
                if (selection_hook_)
                    selection_hook_(s.device);
            }
            return s.device;
        }
    }
    return nullptr;
}

uint8_t PortBus::in(uint16_t address)
{
    PortReg reg{};
    PortDevice* dev = route(address, reg);
    uint8_t value = dev ? dev->read(reg) : 0xFF;
    // Observers also see accesses that reach no device. They must not add or remove observers from
    // here, since that would upset this loop.
    for (PortObserver* o : observers_)
        o->on_port(false, address, value);
    return value;
}

void PortBus::out(uint16_t address, uint8_t value)
{
    PortReg reg{};
    if (PortDevice* dev = route(address, reg))
        dev->write(reg, value);
    for (PortObserver* o : observers_)
        o->on_port(true, address, value);
}

void PortBus::reconnect(uint16_t base)
{
    for (const Slot& s : slots_)
        if (s.base != 0 && s.base == base && s.device)
            s.device->reconnect();
}

void PortBus::add_observer(PortObserver* observer)
{
    observers_.push_back(observer);
}

void PortBus::remove_observer(PortObserver* observer)
{
    std::erase(observers_, observer);
}

uint8_t FloatingPort::read(PortReg reg)
{
    switch (reg) {
    case PortReg::data: return data_;
    case PortReg::status: return floating_status;
    case PortReg::control: return control_;
    }
    return 0xFF;
}

void FloatingPort::write(PortReg reg, uint8_t value)
{
    if (reg == PortReg::data)
        data_ = value;
    else if (reg == PortReg::control)
        control_ = value;
}

}  // namespace qv
