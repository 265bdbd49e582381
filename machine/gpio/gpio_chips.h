#pragma once
// This machine's GPIO chips, as /dev lists them and libgpiod opens them.

#include <string>
#include <vector>

namespace qv {

struct GpioChip {
    std::string name;      // gpiochip0, as gpio:NAME:... takes it
    std::string label;     // what the driver calls it
    unsigned lines = 0;
    int error = 0;         // the errno of opening it, 0 when it opened
};

// False where the programs were built without libgpiod.
bool gpio_built_in();

// Every gpiochip entry of /dev, in number order.
std::vector<GpioChip> gpio_chips();

// "gpiochip0 (pinctrl-bcm2711, 54 lines), gpiochip1 (no permission)", or "none".
std::string describe_gpio_chips(const std::vector<GpioChip>& chips);

}  // namespace qv
