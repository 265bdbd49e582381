/*
 * Formats one LogRow as a CSV line or a JSON object, and a clock time as ISO 8601 text. Neither
 * row ends in a newline, which the caller adds. Both formats take their flag columns from
 * config_flags, and a lost row keeps its columns or keys with the readings left blank or null.
 */
#include "ctl/log/log_rows.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ctl/session/report.h"

namespace qv::ctl {
namespace {

// Gives seconds with three decimals: 1234 becomes "1.234" and 50 becomes "0.050". Needs ms at or
// above zero, since a negative remainder would put a second sign after the point.
std::string elapsed_text(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

std::string iso_time(int64_t epoch_us)
{
    const time_t seconds = static_cast<time_t>(epoch_us / 1'000'000);
    // Cuts off rather than rounds: 1999 µs past the second shows as .001.
    const int ms = static_cast<int>(epoch_us % 1'000'000 / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    const int offset_min = static_cast<int>(local.tm_gmtoff / 60);
    // The sign is printed apart from the digits, because an offset of -30 minutes has an hour part
    // of 0 that could not carry it. -210 minutes come out as -03:30.
    const int off = offset_min < 0 ? -offset_min : offset_min;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms,
                  offset_min < 0 ? '-' : '+', off / 60, off % 60);
    return text;
}

std::string csv_row(const LogRow& row)
{
    std::string line = row.time + "," + elapsed_text(row.elapsed_ms) + "," + std::to_string(row.port) + ",";
    // The commas stand for the empty reading columns, so a new column in csv_header needs one more
    // here.
    if (!row.ok)
        return line + "lost,,,,,,,,,,,";
    char text[96];
    std::snprintf(text, sizeof text, "ok,%d,%.1f,%d,%d,0x%02X", celsius_of(row.temp), fahrenheit_of(row.temp),
                  celsius_of(row.th), celsius_of(row.tl), row.config);
    line += text;
    // The order of config_flags decides the order of these columns and has to agree with
    // csv_header.
    for (const ConfigFlag& f : config_flags)
        line += (row.config & f.mask) ? ",1" : ",0";
    return line;
}

std::string jsonl_row(const LogRow& row)
{
    // Keys in the order of the CSV columns.
    nlohmann::ordered_json object;
    object["time"] = row.time;
    object["elapsed_s"] = static_cast<double>(row.elapsed_ms) / 1000.0;
    object["port"] = row.port;
    object["status"] = row.ok ? "ok" : "lost";
    // A lost row gets null but keeps the key. LogRun::open_output relies on this: it takes the
    // keys of a default row, which is a lost one, to recognise a log it may append to.
    const auto reading = [&](int value) { return row.ok ? nlohmann::ordered_json(value) : nlohmann::ordered_json(); };
    object["temp_c"] = reading(celsius_of(row.temp));
    // Does not go through reading(), whose int parameter would cut 69.8 down to 69.
    object["temp_f"] = row.ok ? nlohmann::ordered_json(fahrenheit_of(row.temp)) : nlohmann::ordered_json();
    object["th_c"] = reading(celsius_of(row.th));
    object["tl_c"] = reading(celsius_of(row.tl));
    // A plain number here, where CSV has hexadecimal: 0xC2 is written as 194.
    object["config"] = reading(row.config);
    for (const ConfigFlag& f : config_flags)
        object[f.name] = reading((row.config & f.mask) ? 1 : 0);
    return object.dump();
}

}  // namespace qv::ctl
