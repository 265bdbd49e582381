/*
 * Turns the ports text into a PortsConfig. The value is trimmed, then either is the single word hw
 * or is cut at commas, with entries filling lpt from the first slot on. A gpio entry goes through
 * a second split at colons and comes back as a GpioWiring. The first fault ends the parse: the
 * helpers' errors are passed up, and no half-filled configuration is returned.
 */
#include "machine/config.h"

#include "machine/text.h"

namespace qv {
namespace {

Error ports_error(std::string_view why)
{
    return Error{"QV7734_PORTS: " + std::string(why) +
           " (up to three entries for LPT1,LPT2,LPT3, each none, empty, adapter, sim, hw:NAME"
           " or gpio:CHIP:DQ:CLK:RST;"
           " or hw alone for this machine's ports)"};
}

// A line offset: decimal digits, nothing else, within what a chip can have.
std::optional<unsigned> line_offset(std::string_view text)
{
    return decimal_digits(text, 5);
}

// The fields of `text` between colons; nullopt unless there are exactly N.
template <size_t N>
std::optional<std::array<std::string_view, N>> split_fields(std::string_view text)
{
    std::array<std::string_view, N> fields{};
    for (size_t i = 0; i < N; ++i) {
        const size_t colon = text.find(':');
        fields[i] = text.substr(0, colon);
        const bool last = colon == std::string_view::npos;
        // The text must run out exactly at field N. For N = 4, "a:1:2" runs out at i = 2 and is
        // refused, and "a:1:2:3:4" still has a colon at i = 3 and is refused too.
        if (last != (i + 1 == N))
            return std::nullopt;
        if (!last)
            text.remove_prefix(colon + 1);
    }
    return fields;
}

// gpio:CHIP:DQ:CLK:RST, the part after "gpio:".
Result<GpioWiring> parse_gpio(std::string_view item, std::string_view rest)
{
    auto refused = [&](std::string_view why) { return ports_error("bad entry " + quoted(item) + ": " + std::string(why)); };
    const auto fields = split_fields<4>(rest);
    if (!fields || (*fields)[0].empty())
        return refused("gpio takes a chip and three line offsets");
    const std::string_view chip = (*fields)[0];
    // The chip is a name in /dev, never a path.
    if (chip.find('/') != std::string_view::npos || chip == "." || chip == "..")
        return refused("the chip is a name in /dev, such as gpiochip0");
    GpioWiring w;
    w.chip = std::string(chip);
    for (auto [line, text] : {std::pair{&w.dq, (*fields)[1]}, {&w.clk, (*fields)[2]}, {&w.rst, (*fields)[3]}}) {
        const std::optional<unsigned> v = line_offset(text);
        if (!v)
            return refused("a line offset is a number");
        *line = *v;
    }
    // Checked once all three are parsed, on the numbers rather than the text.
    if (w.dq == w.clk || w.dq == w.rst || w.clk == w.rst)
        return refused("DQ, CLK and RST need three different lines");
    return w;
}

}  // namespace

Result<PortsConfig> parse_ports(const char* text)
{
    std::string_view value = trim_blanks(text ? text : default_ports);
    PortsConfig config;
    if (value == "hw") {
        config.all_hw = true;
        return config;
    }

    size_t n = 0;
    while (true) {
        size_t comma = value.find(',');
        std::string_view item = trim_blanks(value.substr(0, comma));
        // Tested before the slot is taken, so n never indexes past lpt. A trailing comma counts as
        // one more entry: "sim," reaches a second, blank item and is refused as a bad entry.
        if (n == config.lpt.size())
            return ports_error("more than three entries");
        PortEntry& e = config.lpt[n++];
        if (item == "none") {
            e.kind = PortKind::none;
        } else if (item == "empty") {
            e.kind = PortKind::empty;
        } else if (item == "adapter") {
            e.kind = PortKind::adapter;
        } else if (item == "sim") {
            e.kind = PortKind::sim;
        } else if (item.starts_with("hw:") && item.size() > 3) {
            // A bare "hw:" names no port; it fails the length test above and ends as a bad entry.
            e.kind = PortKind::hw;
            e.hw_name = std::string(item.substr(3));
        } else if (item.starts_with("gpio:")) {
            Result<GpioWiring> wiring = parse_gpio(item, item.substr(5));
            if (!wiring)
                return Error{wiring.error()};
            e.kind = PortKind::gpio;
            e.gpio = std::move(*wiring);
        } else if (item == "hw") {
            return ports_error("hw stands alone; name one port as hw:NAME");
        } else {
            return ports_error("bad entry " + quoted(item));
        }
        // Slots not named keep PortKind::none, so "sim" alone leaves LPT2 and LPT3 absent.
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return config;
}

}  // namespace qv
