#pragma once
// What the companion's --help says of the GPIO port: nothing where the
// programs are built with libgpiod, else the line that says how to get it.

#include <string>

namespace qv::ctl {

std::string gpio_help_line();

}  // namespace qv::ctl
