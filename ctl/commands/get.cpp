/*
 * Reads the named registers on each chosen port and prints them together. The command's run turns
 * names into register numbers, then hands run_get to run_on_bench by way of on_each_port, so each
 * port gets its own Output. Nothing is printed until the whole list has been read and the part has
 * answered once more, so a port gives either a full set of values or an error.
 */
#include <optional>
#include <string>
#include <vector>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

// Config has a read of its own, the other registers go through read_agreed. An empty result makes
// run_get give up with exit_no_answer.
std::optional<int> read_for_get(int reg)
{
    return reg == reg_config ? read_config() : read_agreed(reg);
}

int run_get(const Output& o, const std::vector<int>& regs)
{
    if (!part_answers())
        return no_answer(o);
    // Kept in the order asked, duplicates included: "get th th" reads th twice and holds two
    // pairs.
    std::vector<std::pair<int, int>> values;
    for (int reg : regs) {
        const std::optional<int> value = read_for_get(reg);
        if (!value)
            return failed(o, exit_no_answer, std::string("no steady reading of ") + register_names[reg] + ": " + port_name(o.port));
        values.emplace_back(reg, *value);
    }
    // A part pulled during the reads reads as 0 and must not pass for one.
    if (!part_answers())
        return no_answer(o);
    return printed(o, values);
}

constexpr Flag raw_flag = {"--raw", "", "", "only the values, one a line: degrees Celsius, config as 0xNN"};

}  // namespace

extern const Command get_command = {
    .name = "get",
    .synopsis = "[temp|th|tl|config]...",
    .summary = "read registers: temp, th, tl, config (all four when none is named)",
    .details = "One line a register: temp 21 °C 69.8 °F 0x15 00010101b, or with --raw the\n"
               "value alone for $(...): 21 (whole degrees Celsius), or 0xC2 for config.\n",
    .flags = {raw_flag},
    .words = {.first = "temp th tl config", .rest = "temp th tl config"},
    .max_args = 16,
    .several_ports = true,
    .run = [](const Invocation& inv) {
        std::vector<int> regs;
        for (const std::string& name : inv.args) {
            int found = -1;
            for (int reg : {reg_temp, reg_th, reg_tl, reg_config})
                if (name == register_names[reg])
                    found = reg;
            if (found < 0)
                return fail(exit_usage, "not a register: " + name + " (temp, th, tl or config)");
            regs.push_back(found);
        }
        // Unknown names have been refused by now, so an empty list can only mean that none was
        // given.
        if (regs.empty())
            regs = {reg_temp, reg_th, reg_tl, reg_config};
        if (inv.json() && inv.given(raw_flag))
            return fail(exit_usage, "--raw: the values alone, not JSON: --json");
        BenchSession session;
        return run_on_bench(
            inv, session, [&](const Output&) { return on_each_port(inv, [&](const Output& each) { Output raw = each;
                // The callback's Output is const, so --raw is set on a copy made for each port.
                raw.raw = inv.given(raw_flag);
                return run_get(raw, regs); }); },
            {.select_port = false});
    },
};

}  // namespace qv::ctl
