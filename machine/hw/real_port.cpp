#include "machine/hw/real_port.h"

#include <utility>

#include "machine/ports.h"

namespace qv {

namespace {

constexpr uint8_t control_lines = 0x0F;
constexpr uint8_t control_direction = 0x20;  // set: data lines not driven

uint8_t control_to_lib(uint8_t raw)
{
    return static_cast<uint8_t>((raw & control_lines) ^ C1284_INVERTED);
}

uint8_t status_from_lib(int value)
{
    return static_cast<uint8_t>(value ^ S1284_INVERTED);
}

}  // namespace

RealPort::RealPort(ParportLib& lib, parport* port, std::string name, uint16_t base, Owner* owner)
    : lib_(lib), port_(port), name_(std::move(name)), base_(base), owner_(owner), node_(lib.device_node(port->filename))
{
}

bool RealPort::replaced()
{
    if (state_ == State::closed || !node_)
        return false;
    const std::optional<DeviceNode> now = lib_.device_node(port_->filename);
    return now && *now != *node_;
}

void RealPort::reconnect()
{
    if (owner_ && replaced())
        owner_->reopening(*this);
}

void RealPort::reopened(parport* fresh)
{
    release();
    lib_.close(port_);
    port_ = fresh;
    node_ = lib_.device_node(port_->filename);
    state_ = State::released;   // claimed at the next access
}

RealPort::~RealPort()
{
    close();
}

bool RealPort::select()
{
    if (state_ == State::failed)
        state_ = State::released;
    return ready();
}

bool RealPort::ready()
{
    if (state_ == State::claimed)
        return true;
    if (state_ != State::released)
        return false;
    if (owner_)
        owner_->claiming(*this);
    if (lib_.claim(port_) != E1284_OK) {
        state_ = State::failed;
        return false;
    }
    state_ = State::claimed;
    // Drive the data lines whatever the last user left; the result does not
    // matter, as a port that cannot turn its drivers off is driving them.
    lib_.data_dir(port_, (control_ & control_direction) ? 1 : 0);
    return true;
}

void RealPort::release()
{
    if (state_ == State::claimed) {
        lib_.release(port_);
        state_ = State::released;
    }
}

void RealPort::fail()
{
    release();
    state_ = State::failed;
}

void RealPort::close()
{
    if (state_ == State::closed)
        return;
    release();
    lib_.close(port_);
    state_ = State::closed;
}

uint8_t RealPort::read(PortReg reg)
{
    switch (reg) {
    case PortReg::data:
        return data_;
    case PortReg::control:
        return control_;
    case PortReg::status:
        break;
    }
    if (!ready())
        return FloatingPort::floating_status;
    int value = lib_.read_status(port_);
    if (value < 0) {
        fail();
        return FloatingPort::floating_status;
    }
    return status_from_lib(value);
}

void RealPort::write(PortReg reg, uint8_t value)
{
    if (reg == PortReg::status)
        return;
    if (reg == PortReg::data) {
        data_ = value;
        // Every slot starts on the data lines: the moment to try a failed
        // port again, so that a retry after the user mends it can succeed.
        if (state_ == State::failed)
            state_ = State::released;
        if (ready())
            lib_.write_data(port_, value);
        return;
    }
    uint8_t old = std::exchange(control_, value);
    bool was_claimed = claimed();
    if (!ready())
        return;
    // A fresh claim has just set the direction from the new value.
    if (was_claimed && ((old ^ value) & control_direction))
        lib_.data_dir(port_, (value & control_direction) ? 1 : 0);
    lib_.write_control(port_, control_to_lib(value));
}

}  // namespace qv
