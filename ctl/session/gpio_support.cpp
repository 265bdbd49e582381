/*
 * Builds the GPIO part of the help text, newline included when there is one.
 */
#include "ctl/session/gpio_support.h"

#include "machine/gpio/gpio_chips.h"
#include "machine/gpio/gpio_errors.h"

namespace qv::ctl {

std::string gpio_help_line()
{
    return gpio_built_in() ? std::string() : gpio_not_built_in_error() + "\n";
}

}  // namespace qv::ctl
