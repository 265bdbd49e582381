#pragma once
// One real parallel port as the program sees a port: three registers in raw
// PC register values. libieee1284 speaks IEEE 1284 line levels instead, so
// the busy status line and three of the four control lines are inverted on
// the way through; the data lines pass as they are.
//
// The port is claimed from the system at its first access, or when the
// program selects it, and given back when another port is claimed or the
// program leaves. A port that fails while in use is released and reads as a
// port with nothing attached; the next slot tries to claim it again.

#include <cstdint>
#include <optional>
#include <string>

#include "machine/backend.h"
#include "machine/hw/parport_lib.h"

namespace qv {

class RealPort final : public PortDevice {
public:
    // Told before the port claims, so that only one real port is claimed at a time.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void claiming(const RealPort& port) = 0;
        // The port's device node was replaced: open `port` again if the
        // new one can be opened.
        virtual void reopening(RealPort& port) = 0;
    };

    // `port` has been opened; the port closes it.
    RealPort(ParportLib& lib, parport* port, std::string name, uint16_t base, Owner* owner = nullptr);
    ~RealPort() override;
    RealPort(const RealPort&) = delete;
    RealPort& operator=(const RealPort&) = delete;

    uint8_t read(PortReg reg) override;
    void write(PortReg reg, uint8_t value) override;

    bool select();   // claims now, after a failure too; false when the port cannot be used
    void release();  // gives the claim back; nothing else changes
    void close();    // for good: the port then reads as one with nothing attached
    // Opened again if its device node was replaced (a port pulled out and
    // plugged back in): the old file reaches a port that is no more.
    void reconnect() override;
    bool replaced();   // its device node is not the one it opened
    // Takes `fresh`, opened on the new node, in place of the old port.
    void reopened(parport* fresh);

    bool claimed() const { return state_ == State::claimed; }
    bool failed() const { return state_ == State::failed; }
    const std::string& name() const { return name_; }
    uint16_t base() const { return base_; }

private:
    enum class State { released, claimed, failed, closed };

    bool ready();  // claimed, claiming now if need be
    void fail();

    ParportLib& lib_;
    parport* port_;
    std::string name_;
    uint16_t base_;
    Owner* owner_;
    State state_ = State::released;
    // The library cannot read the control lines back reliably, and the data
    // lines only on some ports: keep what was last written.
    uint8_t data_ = 0xFF;
    uint8_t control_ = 0x0C;
    std::optional<DeviceNode> node_;   // what was opened
};

}  // namespace qv
