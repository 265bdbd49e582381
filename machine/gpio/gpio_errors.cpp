/*
 * Builds the messages for GPIO faults; nothing here touches a chip. Messages about a chip start
 * with the same prefix, and those about one line add its offset and role, so the user can match
 * them to the wiring entry. Chip and group names and a line's consumer go through escaped or
 * quoted before they are shown.
 */
#include "machine/gpio/gpio_errors.h"

#include <cerrno>
#include <cstring>

#include "machine/text.h"

namespace qv {

namespace {

// The chip's name comes from QV7734_PORTS: echoed as text only.
std::string chip_prefix(std::string_view chip)
{
    return "GPIO chip " + escaped(chip) + ": ";
}

std::string line_prefix(std::string_view chip, std::string_view role, unsigned offset)
{
    return chip_prefix(chip) + "line " + std::to_string(offset) + " (" + std::string(role) + ") ";
}

}  // namespace

std::string no_chip_error(std::string_view chip, std::string_view chips)
{
    // "none" is what describe_gpio_chips gives for an empty list, so it is treated like no text.
    if (chips.empty() || chips == "none")
        return chip_prefix(chip) + "no such chip; this machine has no GPIO chip (qv7734 --help lists them)";
    return chip_prefix(chip) + "no such chip; this machine has " + std::string(chips);
}

std::string chip_permission_error(std::string_view chip, std::string_view group)
{
    const std::string path = "/dev/" + escaped(chip);
    // With no group, or with root, joining the present group is not offered; the message asks for
    // a udev rule instead.
    if (group.empty() || group == "root")
        return chip_prefix(chip) + "no permission to use " + path +
               "; give it to the gpio group with a udev rule (see the README) and join that group";
    return chip_prefix(chip) + "no permission to use " + path + "; join its group " + escaped(group) +
           " (sudo usermod -aG " + escaped(group) + " $USER, then log in again) or give it to yours with a udev rule";
}

std::string chip_open_error(std::string_view chip, int err)
{
    if (err == ENOTTY || err == ENODEV)
        return chip_prefix(chip) + "/dev/" + escaped(chip) + " is not a GPIO chip";
    return chip_prefix(chip) + std::strerror(err);
}

std::string line_past_chip_error(std::string_view chip, std::string_view role, unsigned offset, unsigned lines)
{
    // A chip of 54 lines reads "0 to 53". With lines at 0 the subtraction would wrap to a huge
    // unsigned number, hence the test.
    return line_prefix(chip, role, offset) + "is past the chip's " + std::to_string(lines) + " lines (0 to " +
           std::to_string(lines ? lines - 1 : 0) + ")";
}

std::string line_busy_error(std::string_view chip, std::string_view role, unsigned offset, std::string_view consumer)
{
    const std::string holder = consumer.empty() ? std::string("another program") : quoted(consumer);
    return line_prefix(chip, role, offset) + "is busy, used by " + holder + "; free it or wire the part to another line";
}

std::string line_error(std::string_view chip, std::string_view role, unsigned offset, int err)
{
    return line_prefix(chip, role, offset) + "cannot be requested: " + std::strerror(err);
}

// The offsets must come in the order DQ, CLK, RST, as the labels are fixed by position. All three
// are named because err does not tell which line was refused.
std::string lines_error(std::string_view chip, const std::array<unsigned, 3>& offsets, int err)
{
    return chip_prefix(chip) + "lines " + std::to_string(offsets[0]) + " (DQ), " + std::to_string(offsets[1]) +
           " (CLK) and " + std::to_string(offsets[2]) + " (RST) cannot be requested: " + std::strerror(err);
}

std::string gpio_not_built_in_error()
{
    return "GPIO is not built in: this build found no libgpiod; install libgpiod-dev and build again";
}

}  // namespace qv
