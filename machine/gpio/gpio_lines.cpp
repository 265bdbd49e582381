#include "machine/gpio/gpio_lines.h"

#include <gpiod.h>
#include <grp.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "machine/gpio/gpio_chips.h"
#include "machine/gpio/gpio_errors.h"

namespace qv {

namespace {

// The group that owns the chip's device file, for the message that says
// how to get access to it.
std::string group_of(const std::string& chip)
{
    struct stat st {};
    if (::stat(("/dev/" + chip).c_str(), &st) != 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? g->gr_name : std::string();
}

std::string chip_error(const std::string& chip, int err)
{
    if (err == ENOENT)
        return no_chip_error(chip, describe_gpio_chips(gpio_chips()));
    if (err == EACCES || err == EPERM)
        return chip_permission_error(chip, group_of(chip));
    return chip_open_error(chip, err);
}

// The lines held now, for the crash handler.
constexpr size_t most_held = 8;
std::array<std::atomic<GpioLines*>, most_held> held{};

std::string consumer_of(gpiod_line* line)
{
    if (gpiod_line_update(line) != 0)
        return {};
    const char* c = gpiod_line_consumer(line);
    return c ? c : "";
}

}  // namespace

Result<std::unique_ptr<GpioLines>> GpioLines::open(const GpioWiring& wiring)
{
    errno = 0;
    gpiod_chip* chip = gpiod_chip_open_by_name(wiring.chip.c_str());
    if (!chip)
        return Error{chip_error(wiring.chip, errno ? errno : ENODEV)};
    std::unique_ptr<GpioLines> lines(new GpioLines(chip));

    struct Role {
        const char* name;
        unsigned offset;
        Line* line;
        int flags;
        bool value;
    };
    // At rest: no transaction open (RST low), the clock high, DQ let go.
    const std::array<Role, 3> roles = {{
        {"DQ", wiring.dq, &lines->dq_, GPIOD_LINE_REQUEST_FLAG_OPEN_DRAIN, true},
        {"CLK", wiring.clk, &lines->clk_, 0, true},
        {"RST", wiring.rst, &lines->rst_, 0, false},
    }};
    const unsigned count = gpiod_chip_num_lines(chip);
    for (const Role& r : roles)
        if (r.offset >= count)
            return Error{line_past_chip_error(wiring.chip, r.name, r.offset, count)};
    for (const Role& r : roles) {
        gpiod_line* line = gpiod_chip_get_line(chip, r.offset);
        if (!line)
            return Error{line_error(wiring.chip, r.name, r.offset, errno)};
        if (gpiod_line_is_used(line)) {
            const char* c = gpiod_line_consumer(line);
            return Error{line_busy_error(wiring.chip, r.name, r.offset, c ? c : "")};
        }
        if (gpiod_line_request_output_flags(line, consumer, r.flags, r.value ? 1 : 0) != 0) {
            const int err = errno;
            // Taken between the look and the request.
            if (err == EBUSY)
                return Error{line_busy_error(wiring.chip, r.name, r.offset, consumer_of(line))};
            return Error{line_error(wiring.chip, r.name, r.offset, err)};
        }
        *r.line = {line, r.value};
    }
    return lines;
}

GpioLines::GpioLines(gpiod_chip* chip) : chip_(chip)
{
    for (auto& slot : held) {
        GpioLines* none = nullptr;
        if (slot.compare_exchange_strong(none, this))
            break;
    }
}

GpioLines::~GpioLines()
{
    release();
}

void GpioLines::release_from_signal() noexcept
{
    for (auto& slot : held)
        if (GpioLines* lines = slot.load())
            lines->make_inputs_from_signal();
}

void GpioLines::make_inputs_from_signal() noexcept
{
    for (Line* l : {&dq_, &clk_, &rst_})
        if (l->line)
            gpiod_line_set_config(l->line, GPIOD_LINE_REQUEST_DIRECTION_INPUT, 0, 0);
}

void GpioLines::set(Line& l, bool value)
{
    if (l.value == value || failed_ || !chip_)
        return;
    if (gpiod_line_set_value(l.line, value ? 1 : 0) != 0) {
        failed_ = true;
        return;
    }
    l.value = value;
}

void GpioLines::drive(uint64_t, bool rst, bool clk, bool dq)
{
    // Data changes while the clock is low: a falling clock goes first, a
    // rising one last, so the part never sees an edge with stale data.
    if (!clk)
        set(clk_, false);
    set(rst_, rst);
    set(dq_, dq);
    if (clk)
        set(clk_, true);
}

bool GpioLines::dq(uint64_t)
{
    if (failed_ || !chip_)
        return true;
    const int v = gpiod_line_get_value(dq_.line);
    if (v < 0) {
        failed_ = true;
        return true;
    }
    return v != 0;
}

void GpioLines::release()
{
    for (auto& slot : held) {
        GpioLines* self = this;
        slot.compare_exchange_strong(self, nullptr);
    }
    if (!chip_)
        return;
    // Giving a line back leaves its direction as it was: ask for it once
    // more as an input, so that nothing stays driven.
    for (Line* l : {&dq_, &clk_, &rst_}) {
        if (!l->line)
            continue;
        gpiod_line_release(l->line);
        if (gpiod_line_request_input(l->line, consumer) == 0)
            gpiod_line_release(l->line);
        l->line = nullptr;
    }
    gpiod_chip_close(chip_);
    chip_ = nullptr;
}

}  // namespace qv
