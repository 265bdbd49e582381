#pragma once
// Three lines of a GPIO chip wired straight to the part's DQ, CLK and RST,
// through libgpiod (either major version: gpio_library.h). CLK and RST are
// driven outputs; DQ is an open-drain output, so that writing 1 lets the
// wire go and the part (or the pull-up) sets its level, which reading DQ
// then shows.
//
// The lines are held from open to release; release leaves all three as
// inputs, so nothing stays driven once the program is gone. A call that
// fails while the program runs (a USB bridge pulled out) leaves the lines
// as if nothing were wired: DQ reads high, as its pull-up holds it, until
// reopen finds the chip again.

#include <sys/types.h>

#include <memory>
#include <string>

#include "machine/config.h"
#include "machine/gpio/gpio_library.h"
#include "machine/result.h"
#include "machine/slot_engine.h"

namespace qv {

class GpioLines final : public PartWires {
public:
    static constexpr const char* consumer = "qv7734";

    // Opens the chip and requests the three lines; an error is one line
    // naming the chip, the line and the cause, and then nothing is held.
    static Result<std::unique_ptr<GpioLines>> open(const GpioWiring& wiring);
    ~GpioLines() override;
    GpioLines(const GpioLines&) = delete;
    GpioLines& operator=(const GpioLines&) = delete;

    void drive(uint64_t t, bool rst, bool clk, bool dq) override;
    bool dq(uint64_t t) override;
    bool real_time() const override { return true; }

    // The user has put the chip back: when a call failed, or the chip's
    // device is not the one opened, the chip is opened and the lines are
    // requested again. Still gone, the lines stay as nothing wired.
    void reopen();
    // Idempotent: the lines become inputs and the chip is closed.
    void release();
    // For a crash handler: turns every held line of every open GpioLines
    // into an input, with nothing but the library's calls on what is open
    // (no allocation, no lock), so that a crash leaves nothing driven either.
    static void release_from_signal() noexcept;
    bool failed() const { return failed_; }

private:
    struct Device {
        dev_t dev = 0, rdev = 0;
        ino_t ino = 0;
        bool operator==(const Device&) const = default;
    };
    GpioLines(GpioWiring wiring, gpio_library::ChipHandle chip, Device device);
    static Result<gpio_library::ChipHandle> request(const GpioWiring& wiring);
    static Result<gpio_library::ChipHandle> request_on(gpio_library::ChipHandle chip, const GpioWiring& wiring);
    static Device device_of(const std::string& chip);
    void set(gpio_library::Wire wire, bool value);

    GpioWiring wiring_;
    gpio_library::ChipHandle chip_;
    Device device_;
    std::array<bool, 3> values_;   // by wire, as last set
    bool failed_ = false;
};

}  // namespace qv
