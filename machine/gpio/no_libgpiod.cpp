// A program built without libgpiod: there are no GPIO lines to open, and
// the gpio: entry is refused before anything here is asked.

#include <cerrno>

#include "machine/gpio/gpio_library.h"

namespace qv::gpio_library {

const bool built_in = false;

struct Chip {};

void ChipCloser::operator()(Chip* c) const
{
    delete c;
}

ChipHandle open_chip(const std::string&, int& err)
{
    err = ENOSYS;
    return nullptr;
}

std::string chip_label(Chip&)
{
    return {};
}

unsigned chip_lines(Chip&)
{
    return 0;
}

std::optional<std::string> line_user(Chip&, unsigned)
{
    return std::nullopt;
}

std::optional<Refusal> request_lines(Chip&, const Request&)
{
    return Refusal{ENOSYS, -1};
}

bool set_line(Chip&, Wire, bool)
{
    return false;
}

int get_line(Chip&, Wire)
{
    return -1;
}

void make_inputs(Chip&) noexcept {}

}  // namespace qv::gpio_library
