#include "ctl/session/output.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/part_access.h"
#include "ctl/session/report.h"
#include "link/port.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace qv::ctl {
namespace {

constexpr uint64_t conversion_wait_us = 1'500'000;
constexpr unsigned done_poll_ms = 10;

std::string port_name(int lpt)
{
    char text[24];
    std::snprintf(text, sizeof text, "LPT%d 0x%03X", lpt, lpt_base(lpt));
    return text;
}

bool put_object(const Output& o, nlohmann::ordered_json object)
{
    if (o.collect) {
        *o.collect = std::move(object);
        return true;
    }
    return put_line(o.out, object.dump());
}

// The registers read, printed as one line each or as one JSON object.
bool print_registers(const Output& o, const std::vector<std::pair<int, int>>& values)
{
    if (o.json) {
        nlohmann::ordered_json object{{"port", o.port}};
        for (const auto& [reg, value] : values)
            add_register(object, reg, value);
        return put_object(o, std::move(object));
    }
    for (const auto& [reg, value] : values) {
        char raw[8];
        std::snprintf(raw, sizeof raw, reg == reg_config ? "0x%02X" : "%d", reg == reg_config ? value : celsius_of(value));
        if (!put_line(o.out, o.prefix + (o.raw ? std::string(raw) : register_line(reg, value))))
            return false;
    }
    return true;
}

int printed(const Output& o, const std::vector<std::pair<int, int>>& values)
{
    if (!print_registers(o, values))
        return fail(exit_usage, "cannot write the output: standard output");
    return exit_done;
}

std::string set_point_text(int byte)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d °C (%02Xh)", celsius_of(byte), byte);
    return text;
}

std::string config_text(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::optional<int> read_for_get(int reg)
{
    return reg == reg_config ? read_config() : read_agreed(reg);
}

int write_failed()
{
    return fail(exit_usage, "cannot write the output: standard output");
}

// A command that prints nothing as text says what it did as one JSON object.
int done_object(const Output& o, nlohmann::ordered_json object)
{
    if (!o.json)
        return exit_done;
    return put_object(o, std::move(object)) ? exit_done : write_failed();
}

}  // namespace

bool put_line(std::FILE* out, const std::string& text)
{
    std::fputs(in_locale(text).c_str(), out);
    std::fputc('\n', out);
    return std::fflush(out) == 0 && !std::ferror(out);
}

int no_answer(const Output& o)
{
    // A stop cuts the link check short: that found nothing missing, and the
    // command ends by its signal without a word.
    if (stop_signal() != 0)
        return exit_no_answer;
    return fail(exit_no_answer, "no answer from the part: " + port_name(o.port));
}

int run_detect(const Output& o)
{
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    bool any = false;
    for (int lpt = 1; lpt <= 3; ++lpt) {
        const uint16_t base = lpt_base(lpt);
        bool part = false;
        if (base != 0) {
            select_port(lpt);
            part = part_answers();
            any = any || part;
        }
        // One word each, so that the third field of a line is the state.
        const char* state = base == 0 ? "no-port" : part ? "part" : "no-answer";
        char address[8] = "-";
        if (base != 0)
            std::snprintf(address, sizeof address, "0x%03X", base);
        if (o.json) {
            ports.push_back({{"port", lpt},
                             {"base", base == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(address)},
                             {"base_address", base == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(base)},
                             {"state", state}});
            continue;
        }
        const std::string line = "LPT" + std::to_string(lpt) + " " + address + " " + state;
        if (!put_line(o.out, line))
            return fail(exit_usage, "cannot write the output: standard output");
    }
    if (o.json && !put_line(o.out, nlohmann::ordered_json{{"ports", ports}}.dump()))
        return fail(exit_usage, "cannot write the output: standard output");
    return any ? exit_done : exit_no_answer;
}

int run_get(const Output& o, const std::vector<int>& regs)
{
    if (!part_answers())
        return no_answer(o);
    std::vector<std::pair<int, int>> values;
    for (int reg : regs) {
        const std::optional<int> value = read_for_get(reg);
        if (!value)
            return fail(exit_no_answer, std::string("no steady reading of ") + register_names[reg] + ": " + port_name(o.port));
        values.emplace_back(reg, *value);
    }
    // A part pulled during the reads reads as 0 and must not pass for one.
    if (!part_answers())
        return no_answer(o);
    return printed(o, values);
}

int run_set_point(const Output& o, int reg, int byte)
{
    if (!part_answers())
        return no_answer(o);
    const std::optional<int> back = write_set_point(reg, byte);
    if (!back)
        return fail(exit_no_answer, std::string("no answer to the read-back of ") + register_names[reg] + ", " +
                                        set_point_text(byte) + " written: " + port_name(o.port));
    if (*back != byte)
        return fail(exit_read_back, std::string(register_names[reg]) + " read back differs from what was written: wrote " +
                                        set_point_text(byte) + ", read " + set_point_text(*back));
    return printed(o, {{reg, *back}});
}

int run_set_config(const Output& o, const ConfigChange& change)
{
    if (!part_answers())
        return no_answer(o);
    const std::optional<int> before = read_config();
    if (!before)
        return no_answer(o);
    const int written = config_to_write(*before, change);
    const std::optional<int> back = write_config(written);
    if (!back)
        return fail(exit_no_answer, "no answer to the read-back of config, " + config_text(written) + " written: " +
                                        port_name(o.port));
    const bool live = (*back & link_mask) == link_pattern;
    if (!live || (*back & config_settings_mask) != (written & config_settings_mask))
        return fail(exit_read_back, "config read back differs from what was written: wrote " + config_text(written) +
                                        ", read " + config_text(*back));
    return printed(o, {{reg_config, *back}});
}

int run_command(const Output& o, int opcode)
{
    if (!part_answers())
        return no_answer(o);
    send_command(opcode);
    return done_object(o, {{"port", o.port}, {"command", opcode == op_start ? "start" : "stop"}});
}

int run_convert(const Output& o)
{
    if (!part_answers())
        return no_answer(o);
    Clock& clock = *machine().clock;
    const uint64_t began = clock.now_us();
    send_command(op_start);
    const uint64_t give_up = began + conversion_wait_us;
    // DONE set before START may belong to an earlier conversion: a part that
    // converts continuously keeps it set. It counts only once it was seen
    // clear since the START, or once a whole conversion's time has passed.
    bool seen_clear = false;
    for (;;) {
        const std::optional<int> config = read_config();
        if (config && !(*config & cfg_done))
            seen_clear = true;
        if (config && (*config & cfg_done) && (seen_clear || clock.now_us() >= began + conversion_us))
            break;
        if (stop_signal() != 0)
            return exit_done;
        if (clock.now_us() >= give_up)
            return fail(exit_no_answer, "no conversion done within 1.5 s: " + port_name(o.port));
        delay(done_poll_ms);
    }
    const std::optional<int> temp = read_agreed(reg_temp);
    if (!temp || !part_answers())
        return no_answer(o);
    return printed(o, {{reg_temp, *temp}});
}

int run_thermostat(const Output& o)
{
    if (!part_answers())
        return stop_signal() != 0 ? exit_no_answer
                                  : fail(exit_no_answer, "no answer from the part (none there, or already in thermostat mode): " +
                                                             port_name(o.port));
    mode();
    if (part_answers())
        return fail(exit_read_back, "the part still answers after the mode pulse train: " + port_name(o.port));
    return done_object(o, {{"port", o.port}, {"command", "thermostat"}, {"mode", "thermostat"}, {"train_sent", true}});
}

int run_comm(const Output& o)
{
    // A train sent to a part that answers would switch it into thermostat mode.
    if (part_answers())
        return done_object(o, {{"port", o.port}, {"command", "comm"}, {"mode", "comm"}, {"train_sent", false}});
    mode();
    if (!part_answers())
        return no_answer(o);
    return done_object(o, {{"port", o.port}, {"command", "comm"}, {"mode", "comm"}, {"train_sent", true}});
}

int run_dump(const Output& o)
{
    if (!part_answers())
        return no_answer(o);
    // In the order a dump of the part reads best: temperature, configuration, TH, TL.
    const int order[] = {reg_temp, reg_config, reg_th, reg_tl};
    std::vector<std::pair<int, int>> bytes;
    for (int reg : order) {
        const std::optional<int> value = read_agreed(reg);
        if (!value)
            return fail(exit_no_answer, std::string("no steady reading of ") + register_names[reg] + ": " + port_name(o.port));
        bytes.emplace_back(read_opcodes[reg], *value);
    }
    if (!part_answers())
        return no_answer(o);
    if (o.json) {
        nlohmann::ordered_json registers = nlohmann::ordered_json::array();
        for (const auto& [opcode, value] : bytes)
            registers.push_back({{"opcode", opcode}, {"value", value}});
        return put_object(o, {{"port", o.port}, {"registers", registers}}) ? exit_done : write_failed();
    }
    std::string line = o.prefix;
    for (const auto& [opcode, value] : bytes) {
        char pair[16];
        std::snprintf(pair, sizeof pair, "%s%02X %02X", line.size() > o.prefix.size() ? "  " : "", opcode, value);
        line += pair;
    }
    return put_line(o.out, line) ? exit_done : write_failed();
}

}  // namespace qv::ctl
