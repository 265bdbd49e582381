/*
 * Writes a set point or changes config flags, then compares what the part reads back with what was
 * written. The command's run checks and parses the arguments before it calls run_on_bench, so a
 * usage error sends nothing to the part. A set point is written as a whole byte, while a config
 * change is worked out from the register's present value. On success both print the value read
 * back, not the one asked for.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "ctl/session/report.h"
#include "ctl/session/set_values.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

// Gives a byte in both forms for the messages: 0x1E becomes "30 °C (0x1E)".
std::string set_point_text(int byte)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d °C (0x%02X)", celsius_of(byte), byte);
    return text;
}

// Pads to two digits, so 2 becomes "0x02".
std::string config_text(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

int run_set_point(const Output& o, int reg, int byte)
{
    if (!part_answers())
        return no_answer(o);
    const std::optional<int> back = write_set_point(reg, byte);
    // The write has already gone out when this fails, so the message names the byte: the register
    // may hold it.
    if (!back)
        return failed(o, exit_no_answer, std::string("no answer to the read-back of ") + register_names[reg] + ", " +
                                        set_point_text(byte) + " written: " + port_name(o.port));
    // A set point has to match in the whole byte, unlike config, where only some of the bits are
    // compared.
    if (*back != byte)
        return failed(o, exit_read_back, std::string(register_names[reg]) + " read back differs from what was written: wrote " +
                                        set_point_text(byte) + ", read " + set_point_text(*back));
    return printed(o, {{reg, *back}});
}

int run_set_config(const Output& o, const ConfigChange& change)
{
    if (!part_answers())
        return no_answer(o);
    // The byte to write depends on the present one as well as on the change, so without this
    // reading nothing is written.
    const std::optional<int> before = read_config();
    if (!before)
        return no_answer(o);
    const int written = config_to_write(*before, change);
    const std::optional<int> back = write_config(written);
    if (!back)
        return failed(o, exit_no_answer, "no answer to the read-back of config, " + config_text(written) + " written: " +
                                        port_name(o.port));
    // The bits under link_mask must equal link_pattern for the byte to count as a real reading,
    // even when its settings bits happen to match.
    const bool live = (*back & link_mask) == link_pattern;
    // Of the remaining bits only those in config_settings_mask are compared. Others may differ
    // from the written byte without making the command fail.
    if (!live || (*back & config_settings_mask) != (written & config_settings_mask))
        return failed(o, exit_read_back, "config read back differs from what was written: wrote " + config_text(written) +
                                        ", read " + config_text(*back));
    return printed(o, {{reg_config, *back}});
}

}  // namespace

extern const Command set_command = {
    .name = "set",
    .synopsis = "th VALUE | tl VALUE | config FLAG=0|1...",
    .summary = "set th VALUE, set tl VALUE, or set config FLAG=0|1...",
    .details = "VALUE as the entry field of qv7734 takes it: 30, -5, 30C, -0.5C, 86F, 0x1E, 1Eh,\n"
               "00011110b. A negative value needs no \"--\".\n"
               "The last letter decides: C or F is a unit, h or b (or 0x first) a radix, so\n"
               "7F is 7 degrees Fahrenheit (-14 C) while 7Fh is hexadecimal (127 C, beyond\n"
               "the part's range); 1E is refused, 1Eh is 30 C.\n"
               "FLAG: trb, pol, oneshot (=0 or =1); thf=0 and tlf=0 clear a latched flag.\n",
    .words = {.first = "th tl config",
              .rest = "trb=0 trb=1 pol=0 pol=1 oneshot=0 oneshot=1 thf=0 tlf=0",
              .rest_after = "config"},
    .max_args = 16,
    .negative_arguments = true,
    .run = [](const Invocation& inv) {
        // Must come before front() and begin() + 1 below, which are undefined on an empty list.
        if (inv.args.empty())
            return fail(exit_usage, "set takes th VALUE, tl VALUE or config FLAG=0|1...");
        const std::string& what = inv.args.front();
        // What follows the first word: for "set config trb=1 pol=0" it holds trb=1 and pol=0, for
        // a bare "set th" it is empty and the size check refuses it.
        const std::vector<std::string> values(inv.args.begin() + 1, inv.args.end());
        BenchSession session;
        if (what == "th" || what == "tl") {
            if (values.size() != 1)
                return fail(exit_usage, "set " + what + " takes one VALUE");
            const Result<int> byte = parse_set_point(values.front());
            if (!byte)
                return fail(exit_usage, byte.error());
            const int reg = what == "th" ? reg_th : reg_tl;
            return run_on_bench(inv, session, [&](const Output& out) { return run_set_point(out, reg, *byte); },
                                {.results_once_stored = true});
        }
        if (what == "config") {
            // The list may be empty here. It is passed on as it is, and parse_config_flags decides
            // whether to accept it.
            const Result<ConfigChange> change = parse_config_flags(values);
            if (!change)
                return fail(exit_usage, change.error());
            return run_on_bench(inv, session, [&](const Output& out) { return run_set_config(out, *change); },
                                {.results_once_stored = true});
        }
        return fail(exit_usage, "set what: " + what + " (th, tl or config)");
    },
};

}  // namespace qv::ctl
