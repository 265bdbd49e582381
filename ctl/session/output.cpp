#include "ctl/session/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/bench_session.h"
#include "ctl/session/report.h"
#include "link/port.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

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

}  // namespace

std::string port_name(int lpt)
{
    // Named by its wiring where it is GPIO lines, by its address otherwise.
    const std::string address = bench_port(lpt).address;
    if (!address.empty())
        return "LPT" + std::to_string(lpt) + " " + address;
    char text[24];
    std::snprintf(text, sizeof text, "LPT%d 0x%03X", lpt, lpt_base(lpt));
    return text;
}

bool put_line(std::FILE* out, const std::string& text)
{
    if (out == stdout)
        output_written();
    std::fputs(in_locale(text).c_str(), out);
    std::fputc('\n', out);
    return std::fflush(out) == 0 && !std::ferror(out);
}

bool put_object(const Output& o, nlohmann::ordered_json object)
{
    if (o.collect) {
        *o.collect = std::move(object);
        return true;
    }
    return put_line(o.out, object.dump());
}

int printed(const Output& o, const std::vector<std::pair<int, int>>& values)
{
    return print_registers(o, values) ? exit_done : write_failed();
}

int done_object(const Output& o, nlohmann::ordered_json object)
{
    if (!o.json)
        return exit_done;
    return put_object(o, std::move(object)) ? exit_done : write_failed();
}

int failed(const Output& o, int status, const std::string& text)
{
    message(text);
    // What could not be written was the output: nothing more to write there.
    if (o.json && status != exit_usage)
        put_object(o, {{"port", o.port}, {"error", in_locale(text)}, {"status", status}});
    return status;
}

int no_such_port(int lpt)
{
    return fail(exit_no_answer, "no such port: LPT" + std::to_string(lpt));
}

int no_such_port(const Output& o)
{
    return failed(o, exit_no_answer, "no such port: LPT" + std::to_string(o.port));
}

int no_port_at_all()
{
    return fail(exit_no_answer, "no port: LPT1, LPT2 and LPT3 are all missing");
}

int no_answer(const Output& o)
{
    // A stop cuts the link check short: that found nothing missing, and the
    // command ends by its signal without a word.
    if (stop_signal() != 0)
        return exit_no_answer;
    std::string text = "no answer from the part: " + port_name(o.port);
    if (resets_always_missed())
        text += "; its handshakes may come and go between two looks at this port (qv7734ctl probe tells)";
    return failed(o, exit_no_answer, text);
}

}  // namespace qv::ctl
