/*
 * Lists the gpiochip entries of /dev, tries to open each and records its label and line count or
 * the error, then puts the list into one line of text. A build without the library gives an empty
 * list and a text that says so.
 */
#include "machine/gpio/gpio_chips.h"

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/gpio/gpio_errors.h"
#include "machine/gpio/gpio_library.h"
#include "machine/text.h"

namespace qv {

namespace {

int is_chip_entry(const dirent* entry)
{
    return std::strncmp(entry->d_name, "gpiochip", 8) == 0;
}

}  // namespace

bool gpio_built_in()
{
    return gpio_library::built_in;
}

std::vector<GpioChip> gpio_chips()
{
    std::vector<GpioChip> chips;
    if (!gpio_library::built_in)
        return chips;
    dirent** entries = nullptr;
    // versionsort compares digit runs as numbers, so gpiochip2 comes before gpiochip10.
    const int n = ::scandir("/dev", &entries, is_chip_entry, ::versionsort);
    // A /dev that cannot be read looks the same to the caller as one without chips.
    if (n < 0)
        return chips;
    for (int i = 0; i < n; ++i) {
        GpioChip c;
        c.name = entries[i]->d_name;
        // scandir allocates the entries and their array separately: each entry is freed once its
        // name is copied, the array after the loop.
        std::free(entries[i]);
        // One chip that cannot be opened does not hide the others.
        if (gpio_library::ChipHandle chip = gpio_library::open_chip(c.name, c.error)) {
            c.label = gpio_library::chip_label(*chip);
            c.lines = gpio_library::chip_lines(*chip);
        }
        chips.push_back(std::move(c));
    }
    std::free(entries);
    return chips;
}

std::string describe_gpio_chips(const std::vector<GpioChip>& chips)
{
    if (!gpio_library::built_in)
        return gpio_not_built_in_error();
    if (chips.empty())
        return "none";
    std::string text;
    for (const GpioChip& c : chips) {
        if (!text.empty())
            text += ", ";
        text += escaped(c.name);
        if (c.error == EACCES || c.error == EPERM)
            text += " (no permission)";
        else if (c.error == ENOTTY || c.error == ENODEV)
            text += " (not a GPIO chip)";
        else if (c.error)
            text += " (" + std::string(std::strerror(c.error)) + ")";
        else
            text += " (" + escaped(c.label) + ", " + std::to_string(c.lines) + " lines)";
    }
    return text;
}

}  // namespace qv
