/*
 * Writes the records of the simulated parts as key=value lines and reads them back, working on
 * strings alone. Both directions go through the fields table: format_bench_state walks it for each
 * part present, and parse_bench_state looks each key up in it and calls that entry's parser.
 * Reading is strict: the version line comes first, unknown or repeated keys are refused, and a
 * port that is named at all must have every field. The first failure ends the parse with an Error,
 * and the half-filled records are dropped.
 */
#include "machine/sim/state_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "machine/civil_time.h"
#include "machine/sim/settings.h"
#include "machine/text.h"

namespace qv {

namespace {

// Undoes the two's complement of a temperature byte: 25 stays 25, and 246 becomes 246 - 256 = -10.
std::string signed_c(uint8_t byte)
{
    return std::to_string(byte < 128 ? int{byte} : int{byte} - 256);
}

bool parse_signed_c(std::string_view v, uint8_t& out)
{
    const std::optional<long long> n = parse_integer(v);
    if (v.starts_with("0x") || v.starts_with("0X") || !n || *n < -128 || *n > 127)
        return false;
    // The mask keeps the low eight bits, so -10 is stored as 246, the byte signed_c turns back
    // into -10.
    out = static_cast<uint8_t>(*n & 0xFF);
    return true;
}

std::string flag(bool b)
{
    return b ? "1" : "0";
}

bool parse_flag(std::string_view v, bool& out)
{
    if (v != "0" && v != "1")
        return false;
    out = v == "1";
    return true;
}

// The shortest text that reads back as the same double.
std::string exact(double d)
{
    char text[512];   // room for the smallest subnormal in fixed notation
    auto [end, ec] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
    // Should the conversion fail, the text is one that parse_number refuses, so the record fails
    // to load instead of loading with a wrong number.
    return ec == std::errc{} ? std::string(text, end) : "nan";
}

bool parse_ranged(std::string_view v, double lo, double hi, double& out)
{
    const std::optional<double> d = parse_number(v);
    if (!d || *d < lo || *d > hi)
        return false;
    out = *d;
    return true;
}

// One line of a part's record. What format writes, parse must accept and turn back into the same
// value; wanted is the hint shown when parse returns false. A parser may already have changed the
// record by then, which does no harm because parse_bench_state gives up on the whole text.
struct Field {
    const char* key;
    const char* wanted;
    std::string (*format)(const PartRecord&);
    bool (*parse)(std::string_view, PartRecord&);
};

// Every fact of a part, in the order they are written.
const Field fields[] = {
    {"saved_at", "a UTC time as 2026-12-24T08:40:31.123Z",
     [](const PartRecord& r) { return format_utc_ms(r.saved_at_ms); },
     [](std::string_view v, PartRecord& r) {
         auto ms = parse_utc_ms(v);
         if (ms)
             r.saved_at_ms = *ms;
         return ms.has_value();
     }},
    {"socket", "part or empty",
     [](const PartRecord& r) { return std::string(r.in_socket ? "part" : "empty"); },
     [](std::string_view v, PartRecord& r) {
         r.in_socket = v == "part";
         return v == "part" || v == "empty";
     }},
    {"th", "whole C, -128 to 127",
     [](const PartRecord& r) { return signed_c(r.th); },
     [](std::string_view v, PartRecord& r) { return parse_signed_c(v, r.th); }},
    {"tl", "whole C, -128 to 127",
     [](const PartRecord& r) { return signed_c(r.tl); },
     [](std::string_view v, PartRecord& r) { return parse_signed_c(v, r.tl); }},
    {"config", "0x00 to 0x1F, the stored bits",
     [](const PartRecord& r) {
         char text[8];
         std::snprintf(text, sizeof text, "0x%02X", unsigned{r.config});
         return std::string(text);
     },
     [](std::string_view v, PartRecord& r) {
         const std::optional<long long> n = parse_integer(v);
         // The value must carry the 0x that format writes, so a plain 2 is refused. The upper
         // limit is the mask of the configuration bits a part stores.
         if (!v.starts_with("0x") || !n || *n < 0 || *n > 0x1F)
             return false;
         r.config = static_cast<uint8_t>(*n);
         return true;
     }},
    {"mode", "comm or thermostat",
     [](const PartRecord& r) { return std::string(r.thermostat ? "thermostat" : "comm"); },
     [](std::string_view v, PartRecord& r) {
         r.thermostat = v == "thermostat";
         return v == "comm" || v == "thermostat";
     }},
    {"converting", "0 or 1",
     [](const PartRecord& r) { return flag(r.converting); },
     [](std::string_view v, PartRecord& r) { return parse_flag(v, r.converting); }},
    {"continuous", "0 or 1",
     [](const PartRecord& r) { return flag(r.continuous); },
     [](std::string_view v, PartRecord& r) { return parse_flag(v, r.continuous); }},
    {"conversion_in_us", "microseconds, 0 to 750000",
     [](const PartRecord& r) { return std::to_string(r.conversion_in_us); },
     [](std::string_view v, PartRecord& r) {
         const std::optional<long long> n = parse_integer(v);
         // The upper limit also makes the cast to 32 bits below lossless.
         if (v.starts_with("0x") || !n || *n < 0 || *n > 750'000)
             return false;
         r.conversion_in_us = static_cast<uint32_t>(*n);
         return true;
     }},
    {"done", "0 or 1",
     [](const PartRecord& r) { return flag(r.done); },
     [](std::string_view v, PartRecord& r) { return parse_flag(v, r.done); }},
    {"temp", "whole C, -128 to 127",
     [](const PartRecord& r) { return signed_c(r.temp); },
     [](std::string_view v, PartRecord& r) { return parse_signed_c(v, r.temp); }},
    {"output", "0 or 1",
     [](const PartRecord& r) { return flag(r.output_active); },
     [](std::string_view v, PartRecord& r) { return parse_flag(v, r.output_active); }},
    {"sensor_c", "C, -100 to 220",
     [](const PartRecord& r) { return exact(r.sensor_c); },
     [](std::string_view v, PartRecord& r) { return parse_ranged(v, -100, 220, r.sensor_c); }},
    {"ambient_c", "C, -100 to 200",
     [](const PartRecord& r) { return exact(r.ambient_c); },
     [](std::string_view v, PartRecord& r) { return parse_ranged(v, -100, 200, r.ambient_c); }},
    {"drift_phase", "radians, 0 to 2 pi",
     [](const PartRecord& r) { return exact(r.drift_phase); },
     [](std::string_view v, PartRecord& r) { return parse_ranged(v, 0, 2 * std::numbers::pi, r.drift_phase); }},
};
// Sizes the table of keys seen, so a new entry in fields becomes required in every record without
// further change, and texts written before it no longer load.
constexpr size_t field_count = std::size(fields);

std::string at_line(size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string format_utc_ms(int64_t ms)
{
    // Rounds down for times before 1970 as well, so that the milliseconds stay within 0 to 999: -1
    // ms gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const auto millis = static_cast<int>(ms - seconds * 1000);
    const std::optional<CivilTime> t = civil_from_seconds(seconds);
    // A time with no civil form is written as the epoch, which parse_utc_ms can still read.
    if (!t)
        return "1970-01-01T00:00:00.000Z";
    // Seven ints of at most 11 characters, seven separators and the final zero come to 85, so no
    // value can be cut short.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t->year, t->month, t->day, t->hour,
                  t->minute, t->second, millis);
    return text;
}

std::optional<int64_t> parse_utc_ms(std::string_view text)
{
    // Exactly YYYY-MM-DDTHH:MM:SS.mmmZ, and a time that exists.
    constexpr std::string_view shape = "0000-00-00T00:00:00.000Z";
    if (text.size() != shape.size())
        return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 0 in the shape stands for any digit; every other character must match exactly, so a
        // lower-case z or a blank in place of the T is refused.
        if (shape[i] == '0' ? !digit : text[i] != shape[i])
            return std::nullopt;
    }
    // Needs the shape check above: it takes the characters for digits without looking, and at most
    // four of them cannot overflow an int.
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const std::optional<int64_t> seconds = seconds_from_civil(
        {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)});
    if (!seconds)
        return std::nullopt;
    // The milliseconds are added even before 1970, which matches the rounding down in
    // format_utc_ms: second -1 with .999 gives -1000 + 999 = -1.
    return *seconds * 1000 + number(20, 3);
}

std::string format_bench_state(const BenchRecords& records)
{
    std::string text = "# qv7734 simulated bench state: see qv7734(1), QV7734_SIM_STATE\n";
    text += "version=" + std::to_string(bench_state_version) + "\n";
    // An empty slot writes nothing and so reads back as empty. With no parts at all the version
    // line remains, and that alone is a valid text.
    for (size_t i = 0; i < records.lpt.size(); ++i) {
        if (!records.lpt[i])
            continue;
        const std::string prefix = "lpt" + std::to_string(i + 1) + ".";
        for (const Field& f : fields)
            text += prefix + f.key + "=" + f.format(*records.lpt[i]) + "\n";
    }
    return text;
}

Result<BenchRecords> parse_bench_state(std::string_view text)
{
    BenchRecords records;
    if (text.size() > bench_state_max_size)
        return Error{"longer than any state file"};
    // Which fields each port has been given, to catch repeats at once and gaps at the end.
    std::array<std::array<bool, field_count>, 3> seen{};
    std::array<size_t, 3> first_line{};
    bool versioned = false;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = trim_blanks(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Blank and comment lines count too, so the number in a message is the one an editor
        // shows.
        ++line_number;
        if (line.empty() || line.front() == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return Error{at_line(line_number, "not key=value")};
        // Only the ends of the line were trimmed, so a blank before the equals sign stays in the
        // key and makes it unknown.
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (!versioned) {
            if (key != "version")
                return Error{at_line(line_number, "the version line must come first")};
            // Compared as text, so the number with a leading zero does not pass.
            if (value != std::to_string(bench_state_version))
                return Error{at_line(line_number, "not version " + std::to_string(bench_state_version))};
            // From here on a second version line falls through to the key check and is refused as
            // unknown.
            versioned = true;
            continue;
        }
        // lptN.KEY
        if (key.size() < 6 || !key.starts_with("lpt") || key[3] < '1' || key[3] > '3' || key[4] != '.')
            return Error{at_line(line_number, "unknown key")};
        // The check above leaves only 1 to 3 here, so the index is 0 to 2, and at least one
        // character follows the dot.
        const size_t port = static_cast<size_t>(key[3] - '1');
        const std::string_view name = key.substr(5);
        size_t f = 0;
        while (f < field_count && name != fields[f].key)
            ++f;
        if (f == field_count)
            return Error{at_line(line_number, "unknown key")};
        const std::string full_key(key);
        // A repeat is an error even with the same value, unlike in QV7734_SIM, where the last one
        // wins.
        if (seen[port][f])
            return Error{at_line(line_number, full_key + " given twice")};
        auto& record = records.lpt[port];
        if (!record) {
            // The first key of a port creates its record with default values. None of these
            // defaults reaches the caller unnoticed, as a field left out fails the check at the
            // end.
            record.emplace();
            first_line[port] = line_number;
        }
        if (!fields[f].parse(value, *record))
            return Error{at_line(line_number, "bad value for " + full_key + " (" + fields[f].wanted + ")")};
        seen[port][f] = true;
    }
    // Reached without a version by a text that is empty or holds only blank lines and comments.
    if (!versioned)
        return Error{"no version line"};
    for (size_t port = 0; port < 3; ++port) {
        if (!records.lpt[port])
            continue;
        for (size_t f = 0; f < field_count; ++f) {
            // A missing field has no line of its own, so the message points to the first line that
            // named the port.
            if (!seen[port][f])
                return Error{at_line(first_line[port], "lpt" + std::to_string(port + 1) + " has no " + fields[f].key)};
        }
    }
    return records;
}

}  // namespace qv
