/*
 * Opens the GPIO lines and hands them to an adapter that owns them; a failed open gives its error
 * and no adapter.
 */
#include "machine/gpio/gpio_adapter.h"

namespace qv {

// The base is initialised before lines_, so *lines is taken while the parameter still holds the
// object; the move then passes on ownership and leaves the object at its address.
GpioAdapter::GpioAdapter(Clock& clock, std::unique_ptr<GpioLines> lines)
    : SlotEngine(clock, *lines), lines_(std::move(lines))
{
}

Result<std::unique_ptr<GpioAdapter>> GpioAdapter::open(const GpioWiring& wiring, Clock& clock)
{
    Result<std::unique_ptr<GpioLines>> lines = GpioLines::open(wiring);
    if (!lines)
        return Error{lines.error()};
    return std::make_unique<GpioAdapter>(clock, std::move(*lines));
}

}  // namespace qv
