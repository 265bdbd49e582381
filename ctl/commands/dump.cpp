/*
 * Reads the four registers of a port and prints each value beside the opcode that reads it, as one
 * line or one JSON object. Nothing is printed until all four have been read and the part has
 * answered once more, so a failure halfway leaves no partial row. The command opens one bench and
 * repeats this through on_each_port.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

int run_dump(const Output& o)
{
    if (!part_answers())
        return no_answer(o);
    // In the order a dump of the part reads best: temperature, configuration, TH, TL.
    const int order[] = {reg_temp, reg_config, reg_th, reg_tl};
    std::vector<std::pair<int, int>> bytes;
    for (int reg : order) {
        // Empty when no agreed value came back; the command then names the register and gives up
        // on this port instead of printing a doubtful byte.
        const std::optional<int> value = read_agreed(reg);
        if (!value)
            return failed(o, exit_no_answer, std::string("no steady reading of ") + register_names[reg] + ": " + port_name(o.port));
        bytes.emplace_back(read_opcodes[reg], *value);
    }
    // The second check covers a part that stopped answering during the reads, whose bytes should
    // not be shown as its registers.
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
        // Two spaces, two bytes as 0xNN and the space between them make 11 characters, so 16 hold
        // a pair with its ending null.
        char pair[16];
        // The line starts as the prefix, so it is longer than that only after the first pair; the
        // separator thus goes between pairs and not in front.
        std::snprintf(pair, sizeof pair, "%s0x%02X 0x%02X", line.size() > o.prefix.size() ? "  " : "", opcode, value);
        line += pair;
    }
    return put_line(o.out, line) ? exit_done : write_failed();
}

}  // namespace

extern const Command dump_command = {
    .name = "dump",
    .summary = "read the four registers once each and print the raw bytes by opcode",
    .details = "Temperature, configuration, TH and TL, each read until two reads agree:\n"
               "    0xAA 0x19  0xAC 0xC2  0xA1 0x1E  0xA2 0x14\n"
               "--json: {\"port\":1,\"registers\":[{\"opcode\":170,\"value\":25},...]}\n",
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        // No port is selected up front; the lambda ignores the Output it is given, as on_each_port
        // takes the invocation and run_dump itself.
        return run_on_bench(inv, session, [&](const Output&) { return on_each_port(inv, run_dump); }, {.select_port = false});
    },
};

}  // namespace qv::ctl
