/*
 * Turns the comma-separated QV7734_SIM text into a SimSettings. parse_sim_settings cuts the text
 * into items and hands each key and value to apply, which checks the value and writes one setting
 * over its default. The first bad item ends the parse with an Error, so a caller gets either
 * complete settings or none. The number readers are also used by the state file, so a change in
 * what they accept changes both formats.
 */
#include "machine/sim/settings.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "machine/text.h"

namespace qv {

namespace {

Error bad_value(std::string_view key, std::string_view value, const char* wanted)
{
    return Error{"QV7734_SIM: bad value for " + std::string(key) + ": " + quoted(value) + " (" + wanted + ")"};
}

std::optional<bool> parse_flag(std::string_view v)
{
    if (v == "0" || v == "1")
        return v == "1";
    return std::nullopt;
}

std::optional<int> parse_celsius(std::string_view v)
{
    // parse_integer would read 0x19 as 25, so a text that starts with 0x is turned away first.
    if (v.size() > 1 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        return std::nullopt;
    std::optional<long long> n = parse_integer(v);
    if (!n || *n < -55 || *n > 125)
        return std::nullopt;
    return static_cast<int>(*n);
}

// One key=value item.
Status apply(SimSettings& s, std::string_view key, std::string_view v)
{
    if (key == "temp") {
        std::optional<double> c = parse_number(v);
        // No NaN check is needed, since parse_number returns only finite values.
        if (!c || *c < -100 || *c > 200)
            return bad_value(key, v, "a number in C, -100 to 200");
        s.temp = *c;
    } else if (key == "th") {
        std::optional<int> c = parse_celsius(v);
        if (!c)
            return bad_value(key, v, "whole C, -55 to 125");
        s.th = *c;
    } else if (key == "tl") {
        std::optional<int> c = parse_celsius(v);
        if (!c)
            return bad_value(key, v, "whole C, -55 to 125");
        s.tl = *c;
    } else if (key == "config") {
        std::optional<long long> n = parse_integer(v);
        if (!n || *n < 0 || *n > 255)
            return bad_value(key, v, "a byte, 0 to 255 or 0x00 to 0xFF");
        s.config = static_cast<uint8_t>(*n);
    } else if (key == "mode") {
        if (v == "comm")
            s.thermostat = false;
        else if (v == "thermostat")
            s.thermostat = true;
        else
            return bad_value(key, v, "comm or thermostat");
    } else if (key == "drift") {
        std::optional<bool> on = parse_flag(v);
        if (!on)
            return bad_value(key, v, "0 or 1");
        s.drift = *on;
    } else if (key == "heater") {
        std::optional<bool> on = parse_flag(v);
        if (!on)
            return bad_value(key, v, "0 or 1");
        s.heater = *on;
    } else if (key == "noise") {
        std::optional<double> p = parse_number(v);
        if (!p || *p < 0 || *p > 1)
            return bad_value(key, v, "a probability, 0 to 1");
        s.noise = *p;
    } else if (key == "seed") {
        // Read straight as uint64_t, because parse_integer stops at the top of long long and would
        // lose the upper half of the seeds.
        const std::optional<uint64_t> n = whole_word_number<uint64_t>(v);
        if (!n)
            return bad_value(key, v, "a whole number, 0 or more");
        s.seed = *n;
    } else if (key == "handshake") {
        if (v == "latch")
            s.strict_handshake = false;
        else if (v == "strict")
            s.strict_handshake = true;
        else
            return bad_value(key, v, "latch or strict");
    } else {
        return Error{"QV7734_SIM: unknown key " + quoted(key) +
                     " (keys: temp, th, tl, config, mode, drift, heater, noise, seed, handshake)"};
    }
    return {};
}

}  // namespace


std::optional<double> parse_number(std::string_view text)
{
    std::string_view v = text;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    const std::optional<double> d = whole_word_number<double>(v, std::chars_format::fixed);
    // from_chars can read "inf" and "nan" too. A NaN must not get out: it compares false with both
    // ends of a range, so the callers' checks would let it through.
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

std::optional<long long> parse_integer(std::string_view text)
{
    std::string_view v = text;
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    int base = 10;
    // The sign is already off, so -0x10 gives -16. A bare "0x" has no digits after it and stays in
    // base 10.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    // The signed read below takes a minus of its own, so without this check --5 would come out as
    // 5.
    if (v.empty() || v.front() == '-' || v.front() == '+')
        return std::nullopt;
    const std::optional<long long> n = whole_word_number<long long>(v, base);
    if (!n)
        return std::nullopt;
    return negative ? -*n : *n;
}

Result<SimSettings> parse_sim_settings(const char* text)
{
    SimSettings settings;
    if (!text)
        return settings;
    // Items are applied in order, so a key given twice keeps its last value. Empty items are
    // skipped: "temp=30,,th=28," sets just temp and th.
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = trim_blanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return Error{"QV7734_SIM: " + quoted(item) + " is not key=value"};
        Status applied = apply(settings, trim_blanks(item.substr(0, eq)), trim_blanks(item.substr(eq + 1)));
        if (!applied)
            return Error{applied.error()};
    }
    return settings;
}

}  // namespace qv
