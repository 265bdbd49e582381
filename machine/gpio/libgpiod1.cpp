// The GPIO lines through libgpiod 1.x (Debian 12): one line handle per
// line, on the kernel's first character-device interface.

#include <gpiod.h>

#include <cerrno>

#include "machine/gpio/gpio_library.h"

namespace qv::gpio_library {

const bool built_in = true;

// An entry in lines stays null until its request has succeeded; the closer and make_inputs skip
// null entries, so both also work before any line is requested.
struct Chip {
    gpiod_chip* chip = nullptr;
    std::array<gpiod_line*, 3> lines{};   // by Wire, once requested
};

void ChipCloser::operator()(Chip* c) const
{
    // Giving a line back leaves its direction as it was: ask for it once
    // more as an input, so that nothing stays driven.
    for (gpiod_line*& line : c->lines) {
        if (!line)
            continue;
        gpiod_line_release(line);
        // A line has to be released before it can be requested again, and the second release
        // follows only a request that succeeded.
        if (gpiod_line_request_input(line, "qv7734") == 0)
            gpiod_line_release(line);
        line = nullptr;
    }
    gpiod_chip_close(c->chip);
    delete c;
}

ChipHandle open_chip(const std::string& name, int& err)
{
    // Cleared so that a failure that sets no errno is reported as ENODEV, not as some earlier
    // call's error.
    errno = 0;
    gpiod_chip* chip = gpiod_chip_open_by_name(name.c_str());
    if (!chip) {
        err = errno ? errno : ENODEV;
        return nullptr;
    }
    return ChipHandle(new Chip{chip, {}});
}

std::string chip_label(Chip& c)
{
    return gpiod_chip_label(c.chip);
}

unsigned chip_lines(Chip& c)
{
    return gpiod_chip_num_lines(c.chip);
}

std::optional<std::string> line_user(Chip& c, unsigned offset)
{
    gpiod_line* line = gpiod_chip_get_line(c.chip, offset);
    // A line that cannot be looked up or refreshed counts as free here; request_lines then meets
    // the error.
    if (!line || gpiod_line_update(line) != 0 || !gpiod_line_is_used(line))
        return std::nullopt;
    const char* consumer = gpiod_line_consumer(line);
    return std::string(consumer ? consumer : "");
}

std::optional<Refusal> request_lines(Chip& c, const Request& r)
{
    for (unsigned w = 0; w < 3; ++w) {
        gpiod_line* line = gpiod_chip_get_line(c.chip, r.offsets[w]);
        const int flags = w == dq_wire ? GPIOD_LINE_REQUEST_FLAG_OPEN_DRAIN : 0;
        // The lines are requested one by one, so a refusal can name its wire. If CLK is refused, w
        // is 1: DQ, already held, is released and its entry cleared, and RST is never asked for.
        if (!line || gpiod_line_request_output_flags(line, r.consumer, flags, r.values[w] ? 1 : 0) != 0) {
            const Refusal refusal{errno ? errno : EIO, static_cast<int>(w)};
            for (gpiod_line*& held : c.lines) {
                if (held)
                    gpiod_line_release(held);
                held = nullptr;
            }
            return refusal;
        }
        c.lines[w] = line;
    }
    return std::nullopt;
}

bool set_line(Chip& c, Wire wire, bool value)
{
    return gpiod_line_set_value(c.lines[wire], value ? 1 : 0) == 0;
}

int get_line(Chip& c, Wire wire)
{
    return gpiod_line_get_value(c.lines[wire]);
}

void make_inputs(Chip& c) noexcept
{
    // The handles stay held, so the closer still has to release them.
    for (gpiod_line* line : c.lines)
        if (line)
            gpiod_line_set_config(line, GPIOD_LINE_REQUEST_DIRECTION_INPUT, 0, 0);
}

}  // namespace qv::gpio_library
