#include "machine/gpio/gpio_lines.h"

#include <grp.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "machine/gpio/gpio_chips.h"
#include "machine/gpio/gpio_errors.h"

namespace qv {

namespace {

using namespace gpio_library;

// At rest: no transaction open (RST low), the clock high, DQ let go.
constexpr std::array<bool, 3> at_rest = {true, true, false};
constexpr std::array<const char*, 3> roles = {"DQ", "CLK", "RST"};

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

}  // namespace

Result<ChipHandle> GpioLines::request(const GpioWiring& wiring)
{
    if (!built_in)
        return Error{gpio_not_built_in_error()};
    int err = 0;
    ChipHandle chip = open_chip(wiring.chip, err);
    if (!chip)
        return Error{chip_error(wiring.chip, err)};
    const std::array<unsigned, 3> offsets = {wiring.dq, wiring.clk, wiring.rst};
    const unsigned count = chip_lines(*chip);
    for (unsigned w = 0; w < 3; ++w)
        if (offsets[w] >= count)
            return Error{line_past_chip_error(wiring.chip, roles[w], offsets[w], count)};
    for (unsigned w = 0; w < 3; ++w)
        if (std::optional<std::string> user = line_user(*chip, offsets[w]))
            return Error{line_busy_error(wiring.chip, roles[w], offsets[w], *user)};
    const std::optional<Refusal> refused = request_lines(*chip, {offsets, at_rest, consumer});
    if (!refused)
        return chip;
    // Taken between the look and the request.
    for (unsigned w = 0; w < 3 && refused->err == EBUSY; ++w)
        if (refused->wire < 0 || refused->wire == static_cast<int>(w))
            if (std::optional<std::string> user = line_user(*chip, offsets[w]))
                return Error{line_busy_error(wiring.chip, roles[w], offsets[w], *user)};
    if (refused->wire < 0)
        return Error{lines_error(wiring.chip, offsets, refused->err)};
    const auto w = static_cast<unsigned>(refused->wire);
    return Error{line_error(wiring.chip, roles[w], offsets[w], refused->err)};
}

GpioLines::Device GpioLines::device_of(const std::string& chip)
{
    struct stat st {};
    if (::stat(("/dev/" + chip).c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_rdev, st.st_ino};
}

Result<std::unique_ptr<GpioLines>> GpioLines::open(const GpioWiring& wiring)
{
    Result<ChipHandle> chip = request(wiring);
    if (!chip)
        return Error{chip.error()};
    const Device device = device_of(wiring.chip);
    return std::unique_ptr<GpioLines>(new GpioLines(wiring, std::move(*chip), device));
}

GpioLines::GpioLines(GpioWiring wiring, ChipHandle chip, Device device)
    : wiring_(std::move(wiring)), chip_(std::move(chip)), device_(device), values_(at_rest)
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
    for (auto& slot : held) {
        GpioLines* self = this;
        slot.compare_exchange_strong(self, nullptr);
    }
}

void GpioLines::reopen()
{
    if (!failed_ && chip_ && device_of(wiring_.chip) == device_)
        return;
    // What was open belongs to a chip that is gone: give it back first, so
    // that the lines are free for the new request.
    chip_.reset();
    Result<ChipHandle> chip = request(wiring_);
    if (!chip) {
        failed_ = true;
        return;
    }
    chip_ = std::move(*chip);
    device_ = device_of(wiring_.chip);
    values_ = at_rest;
    failed_ = false;
}

void GpioLines::release_from_signal() noexcept
{
    for (auto& slot : held)
        if (GpioLines* lines = slot.load())
            lines->make_inputs_from_signal();
}

void GpioLines::make_inputs_from_signal() noexcept
{
    if (Chip* chip = chip_.get())
        make_inputs(*chip);
}

void GpioLines::set(Wire wire, bool value)
{
    if (values_[wire] == value || failed_ || !chip_)
        return;
    if (!set_line(*chip_, wire, value)) {
        failed_ = true;
        return;
    }
    values_[wire] = value;
}

void GpioLines::drive(uint64_t, bool rst, bool clk, bool dq)
{
    // Data changes while the clock is low: a falling clock goes first, a
    // rising one last, so the part never sees an edge with stale data.
    if (!clk)
        set(clk_wire, false);
    set(rst_wire, rst);
    set(dq_wire, dq);
    if (clk)
        set(clk_wire, true);
}

bool GpioLines::dq(uint64_t)
{
    if (failed_ || !chip_)
        return true;
    const int v = get_line(*chip_, dq_wire);
    if (v < 0) {
        failed_ = true;
        return true;
    }
    return v != 0;
}

void GpioLines::release()
{
    chip_.reset();
}

}  // namespace qv
