#pragma once
// The port adapter done in software: the slot engine of the simulated
// adapter, with three GPIO lines wired to a real part behind it instead of
// the simulated part. The program sees a port like any other; each slot it
// strobes is performed on the lines at the part's own bus timing, step by
// step as the program's port accesses come, and no step before its time.

#include <memory>

#include "machine/config.h"
#include "machine/gpio/gpio_lines.h"
#include "machine/result.h"
#include "machine/slot_engine.h"

namespace qv {

class GpioAdapter final : public SlotEngine {
public:
    static Result<std::unique_ptr<GpioAdapter>> open(const GpioWiring& wiring, Clock& clock);

    // The lines become inputs; the port then reads as one with nothing
    // attached. Idempotent.
    void release() { lines_->release(); }
    bool failed() const { return lines_->failed(); }
    // The chip pulled out and put back is opened and its lines requested again.
    void reconnect() override { lines_->reopen(); }

    GpioAdapter(Clock& clock, std::unique_ptr<GpioLines> lines);

private:
    std::unique_ptr<GpioLines> lines_;
};

}  // namespace qv
