#include "machine/gpio/gpio_lines.h"

#include <grp.h>
#include <signal.h>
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

// The chips whose lines may be held now, for a signal handler: each is
// put here before its lines are requested and taken out before it is
// closed, so no moment with a line driven is missed.
constexpr size_t most_held = 8;
std::array<std::atomic<Chip*>, most_held> held{};

void hold(Chip* chip)
{
    for (auto& slot : held) {
        Chip* none = nullptr;
        if (slot.compare_exchange_strong(none, chip))
            return;
    }
}

void let_go(Chip* chip)
{
    for (auto& slot : held) {
        Chip* self = chip;
        if (chip && slot.compare_exchange_strong(self, nullptr))
            return;
    }
}

}  // namespace

Result<ChipHandle> GpioLines::request(const GpioWiring& wiring)
{
    if (!built_in)
        return Error{gpio_not_built_in_error()};
    int err = 0;
    ChipHandle chip = open_chip(wiring.chip, err);
    if (!chip)
        return Error{chip_error(wiring.chip, err)};
    hold(chip.get());
    Result<ChipHandle> requested = request_on(std::move(chip), wiring);
    return requested;
}

Result<ChipHandle> GpioLines::request_on(ChipHandle chip, const GpioWiring& wiring)
{
    // Whatever is refused closes the chip: out of the signal handler's sight first.
    struct Refused {
        Chip* chip;
        bool kept = false;
        ~Refused()
        {
            if (!kept)
                let_go(chip);
        }
    } guard{chip.get()};
    const std::array<unsigned, 3> offsets = {wiring.dq, wiring.clk, wiring.rst};
    const unsigned count = chip_lines(*chip);
    for (unsigned w = 0; w < 3; ++w)
        if (offsets[w] >= count)
            return Error{line_past_chip_error(wiring.chip, roles[w], offsets[w], count)};
    for (unsigned w = 0; w < 3; ++w)
        if (std::optional<std::string> user = line_user(*chip, offsets[w]))
            return Error{line_busy_error(wiring.chip, roles[w], offsets[w], *user)};
    // One step to a signal handler: a line the kernel has given is in the
    // chip's list before the handler can look.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const std::optional<Refusal> refused = request_lines(*chip, {offsets, at_rest, consumer});
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!refused) {
        guard.kept = true;
        return chip;
    }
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
}

GpioLines::~GpioLines()
{
    release();
}

void GpioLines::reopen()
{
    if (!failed_ && chip_ && device_of(wiring_.chip) == device_)
        return;
    // What was open belongs to a chip that is gone: give it back first, so
    // that the lines are free for the new request.
    release();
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
        if (Chip* chip = slot.load())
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
    // Inputs before the chip leaves the handler's sight.
    if (chip_)
        make_inputs(*chip_);
    let_go(chip_.get());
    chip_.reset();
}

}  // namespace qv
