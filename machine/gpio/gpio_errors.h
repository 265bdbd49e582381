#pragma once
// The one-line errors for GPIO lines that cannot be used: the chip, the
// line, the cause and the fix. They carry no program name; the caller adds it.

#include <array>
#include <string>
#include <string_view>

namespace qv {

// `chips` describes this machine's chips (describe_gpio_chips).
std::string no_chip_error(std::string_view chip, std::string_view chips);
// `group` owns the device file; empty when unknown.
std::string chip_permission_error(std::string_view chip, std::string_view group);
std::string chip_open_error(std::string_view chip, int err);
std::string line_past_chip_error(std::string_view chip, std::string_view role, unsigned offset, unsigned lines);
// `consumer` is what the kernel reports of the holder; empty when it gives none.
std::string line_busy_error(std::string_view chip, std::string_view role, unsigned offset, std::string_view consumer);
std::string line_error(std::string_view chip, std::string_view role, unsigned offset, int err);
// The three lines refused together (DQ, CLK, RST), for no reason of one line.
std::string lines_error(std::string_view chip, const std::array<unsigned, 3>& offsets, int err);
// The program was built without libgpiod.
std::string gpio_not_built_in_error();

}  // namespace qv
