// The GPIO lines through libgpiod 2.x (Debian 13, Ubuntu 24.04): the three
// lines in one request, on the kernel's second character-device interface.

#include <gpiod.h>

#include <cerrno>

#include "machine/gpio/gpio_library.h"

namespace qv::gpio_library {

const bool built_in = true;

// request and inputs are both set or both null once request_lines returns, so a chip with a
// request has the config that turns its lines into inputs.
struct Chip {
    gpiod_chip* chip = nullptr;
    gpiod_line_request* request = nullptr;
    gpiod_line_config* inputs = nullptr;   // made with the request, for every way out
    std::array<unsigned, 3> offsets{};
};

void ChipCloser::operator()(Chip* c) const
{
    // Giving lines back leaves their direction as it was: make them inputs
    // first, so that nothing stays driven.
    if (c->request) {
        gpiod_line_request_reconfigure_lines(c->request, c->inputs);
        gpiod_line_request_release(c->request);
    }
    if (c->inputs)
        gpiod_line_config_free(c->inputs);
    gpiod_chip_close(c->chip);
    delete c;
}

ChipHandle open_chip(const std::string& name, int& err)
{
    errno = 0;
    gpiod_chip* chip = gpiod_chip_open(("/dev/" + name).c_str());
    if (!chip) {
        err = errno ? errno : ENODEV;
        return nullptr;
    }
    return ChipHandle(new Chip{chip, nullptr, nullptr, {}});
}

namespace {

// Owns one chip info for the length of a call. info is null when the library could not give it, so
// callers test it before use; a copy would free the same info twice.
struct ChipInfo {
    gpiod_chip_info* info;
    explicit ChipInfo(gpiod_chip* chip) : info(gpiod_chip_get_info(chip)) {}
    ~ChipInfo()
    {
        if (info)
            gpiod_chip_info_free(info);
    }
    ChipInfo(const ChipInfo&) = delete;
    ChipInfo& operator=(const ChipInfo&) = delete;
};

// The settings of one of the part's wires, or of an input.
gpiod_line_settings* settings(bool output, bool open_drain, bool value)
{
    // The caller frees the result; null means no memory. For an input, open_drain and value are
    // not looked at.
    gpiod_line_settings* s = gpiod_line_settings_new();
    if (!s)
        return nullptr;
    if (output) {
        gpiod_line_settings_set_direction(s, GPIOD_LINE_DIRECTION_OUTPUT);
        gpiod_line_settings_set_drive(s, open_drain ? GPIOD_LINE_DRIVE_OPEN_DRAIN : GPIOD_LINE_DRIVE_PUSH_PULL);
        gpiod_line_settings_set_output_value(s, value ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE);
    } else {
        gpiod_line_settings_set_direction(s, GPIOD_LINE_DIRECTION_INPUT);
    }
    return s;
}

// A line config with `s` for each wire's line (the same for all when `each` is null).
gpiod_line_config* line_config(const std::array<unsigned, 3>& offsets, gpiod_line_settings* const* each,
                               gpiod_line_settings* all)
{
    gpiod_line_config* config = gpiod_line_config_new();
    if (!config)
        return nullptr;
    for (unsigned w = 0; w < 3; ++w) {
        gpiod_line_settings* s = each ? each[w] : all;
        // A null s, from a settings call that failed, ends here too, so request_lines need test
        // only the configs. The half-made config is freed because the caller gets null.
        if (!s || gpiod_line_config_add_line_settings(config, &offsets[w], 1, s) != 0) {
            gpiod_line_config_free(config);
            return nullptr;
        }
    }
    return config;
}

}  // namespace

std::string chip_label(Chip& c)
{
    ChipInfo info(c.chip);
    // The label belongs to the info, so it is copied into the returned string before info is
    // destroyed.
    return info.info ? gpiod_chip_info_get_label(info.info) : "";
}

unsigned chip_lines(Chip& c)
{
    ChipInfo info(c.chip);
    // With 0 lines, request_on finds even offset 0 past the chip (0 >= 0) and stops before any
    // request.
    return info.info ? static_cast<unsigned>(gpiod_chip_info_get_num_lines(info.info)) : 0;
}

std::optional<std::string> line_user(Chip& c, unsigned offset)
{
    gpiod_line_info* info = gpiod_chip_get_line_info(c.chip, offset);
    if (!info)
        return std::nullopt;
    std::optional<std::string> user;
    if (gpiod_line_info_is_used(info)) {
        const char* consumer = gpiod_line_info_get_consumer(info);
        // Copied before the info that owns the consumer's text is freed; a line in use without a
        // name gives an empty string, not nullopt.
        user = consumer ? consumer : "";
    }
    gpiod_line_info_free(info);
    return user;
}

std::optional<Refusal> request_lines(Chip& c, const Request& r)
{
    gpiod_line_settings* wires[3] = {settings(true, true, r.values[dq_wire]), settings(true, false, r.values[clk_wire]),
                                     settings(true, false, r.values[rst_wire])};
    gpiod_line_settings* input = settings(false, false, false);
    gpiod_line_config* config = line_config(r.offsets, wires, nullptr);
    // Built before the lines are requested, so that neither closing the chip nor a crash handler
    // has to build a config, and a shortage of memory shows before a line is driven.
    gpiod_line_config* inputs = line_config(r.offsets, nullptr, input);
    gpiod_request_config* request_config = gpiod_request_config_new();
    std::optional<Refusal> refusal;
    if (!config || !inputs || !request_config) {
        refusal = Refusal{ENOMEM, -1};
    } else {
        gpiod_request_config_set_consumer(request_config, r.consumer);
        errno = 0;
        // The three are granted or refused together, so the refusal has wire -1; on EBUSY
        // request_on then asks line_user about each line to find the holder.
        c.request = gpiod_chip_request_lines(c.chip, request_config, config);
        if (!c.request)
            refusal = Refusal{errno ? errno : EIO, -1};
    }
    // Success and refusal both come through here. The configs hold copies of the settings, so
    // inputs stays usable after these are freed.
    for (gpiod_line_settings* s : {wires[0], wires[1], wires[2], input})
        if (s)
            gpiod_line_settings_free(s);
    if (config)
        gpiod_line_config_free(config);
    if (request_config)
        gpiod_request_config_free(request_config);
    if (refusal) {
        if (inputs)
            gpiod_line_config_free(inputs);
        return refusal;
    }
    c.inputs = inputs;
    c.offsets = r.offsets;
    return std::nullopt;
}

bool set_line(Chip& c, Wire wire, bool value)
{
    return gpiod_line_request_set_value(c.request, c.offsets[wire],
                                        value ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE) == 0;
}

int get_line(Chip& c, Wire wire)
{
    const gpiod_line_value v = gpiod_line_request_get_value(c.request, c.offsets[wire]);
    if (v == GPIOD_LINE_VALUE_ERROR)
        return -1;
    return v == GPIOD_LINE_VALUE_ACTIVE ? 1 : 0;
}

void make_inputs(Chip& c) noexcept
{
    // Changes the lines in place and keeps the request, so ChipCloser still has it to release.
    if (c.request && c.inputs)
        gpiod_line_request_reconfigure_lines(c.request, c.inputs);
}

}  // namespace qv::gpio_library
