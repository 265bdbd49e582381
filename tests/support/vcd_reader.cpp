/*
 * Parses a value change dump into a VcdFile and throws when the text departs from the form it
 * accepts. parse_vcd takes blank-separated words in order: the header yields the wires and the
 * identifier map, the block at #0 the initial levels, and the rest a list of changes in time
 * order. level_at depends on that order when it looks up a level.
 */
#include "support/vcd_reader.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("VCD: " + what);
}

// Words up to the next "$end".
std::vector<std::string> until_end(std::istringstream& in, const std::string& section)
{
    std::vector<std::string> words;
    std::string w;
    // Takes the closing $end out of the stream as well, so callers that drop the words still leave
    // it at the next keyword.
    while (in >> w) {
        if (w == "$end")
            return words;
        words.push_back(w);
    }
    fail(section + " has no $end");
}

}  // namespace

bool VcdFile::has(std::string_view wire) const
{
    return std::find(wires.begin(), wires.end(), wire) != wires.end();
}

char VcdFile::level_at(std::string_view wire, uint64_t t) const
{
    auto it = initial.find(std::string(wire));
    if (it == initial.end())
        fail("no wire " + std::string(wire));
    char level = it->second;
    // Changes at t itself count, and the last of several at one time wins. With a rise at 5 and a
    // fall at 9, t = 8 gives 1 and t = 9 gives 0; before the first change the initial level
    // stands.
    for (const VcdChange& c : changes) {
        if (c.t > t)
            break;
        if (c.wire == wire)
            level = c.level;
    }
    return level;
}

VcdFile parse_vcd(std::string_view text)
{
    // Without the final newline the last word could be cut short, and #120 would pass as #12.
    if (text.empty() || text.back() != '\n')
        fail("file does not end with a newline");
    std::istringstream in{std::string(text)};
    VcdFile f;
    std::map<std::string, std::string> names;  // id -> name
    int depth = 0;
    std::string w;
    bool defined = false;
    while (!defined && in >> w) {
        if (w == "$timescale") {
            auto words = until_end(in, w);
            for (const auto& s : words)
                f.timescale += (f.timescale.empty() ? "" : " ") + s;
        } else if (w == "$scope") {
            auto words = until_end(in, w);
            if (words.size() != 2 || words[0] != "module")
                fail("bad $scope");
            ++depth;
        } else if (w == "$upscope") {
            until_end(in, w);
            // Checked at each $upscope, since a later $scope could bring the count back to zero
            // and hide the wrong order.
            if (--depth < 0)
                fail("$upscope without $scope");
        } else if (w == "$var") {
            auto words = until_end(in, w);
            if (words.size() != 4 || words[0] != "wire" || words[1] != "1")
                fail("not a 1-bit wire");
            if (depth == 0)
                fail("wire outside a scope");
            // Changes name a wire by its identifier alone, so a repeated one would be ambiguous.
            if (!names.emplace(words[2], words[3]).second)
                fail("identifier used twice");
            f.wires.push_back(words[3]);
        } else if (w == "$date" || w == "$version" || w == "$comment") {
            until_end(in, w);
        } else if (w == "$enddefinitions") {
            until_end(in, w);
            defined = true;
        } else {
            fail("unexpected " + w + " in the header");
        }
    }
    if (!defined)
        fail("no $enddefinitions");
    if (depth != 0)
        fail("scopes not closed");
    if (f.timescale.empty())
        fail("no $timescale");

    // Splits a change into its level character and identifier: "1!" is level 1 on the wire
    // declared as "!". A vector value such as "b101" is refused by its first character.
    auto wire_of = [&](const std::string& token) -> const std::string& {
        auto it = names.find(token.substr(1));
        if (it == names.end() || token.size() < 2 || std::string("01xX").find(token[0]) == std::string::npos)
            fail("bad change " + token);
        return it->second;
    };

    if (!(in >> w) || w != "#0")
        fail("values do not start at #0");
    if (!(in >> w) || w != "$dumpvars")
        fail("no $dumpvars at #0");
    // X is folded to x here and in the changes below, so users compare with one spelling.
    while (in >> w && w != "$end")
        f.initial[wire_of(w)] = static_cast<char>(std::tolower(w[0]));
    // initial is keyed by wire name and names by identifier, so two identifiers sharing one name
    // also fail here.
    if (f.initial.size() != names.size())
        fail("$dumpvars does not give every wire");

    uint64_t t = 0;
    while (in >> w) {
        if (w[0] == '#') {
            uint64_t next = std::stoull(w.substr(1));
            // A repeated time is allowed; only a step back is refused, which keeps changes sorted
            // for level_at.
            if (next < t)
                fail("time goes back at " + w);
            t = next;
        } else {
            f.changes.push_back({t, wire_of(w), static_cast<char>(std::tolower(w[0]))});
        }
    }
    // A closing time mark with no change after it still counts, so last_time can lie beyond the
    // last entry in changes.
    f.last_time = t;
    return f;
}

}  // namespace qv::test
