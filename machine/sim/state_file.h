#pragma once
// The text of a bench state file: a version line, then key=value lines,
// one per fact of each simulated part, prefixed with its port:
//
//   # qv7734 simulated bench state
//   version=1
//   lpt1.saved_at=2026-12-24T08:40:31.123Z
//   lpt1.socket=part
//   lpt1.th=25
//   ...
//
// Blank lines and lines that begin with # are comments. A port's keys
// come all together or not at all; every key is required, once. Anything
// else makes the whole file unreadable, never half read.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "machine/result.h"
#include "machine/sim/part_record.h"

namespace qv {

struct BenchRecords {
    std::array<std::optional<PartRecord>, 3> lpt{};   // LPT1..LPT3
    friend bool operator==(const BenchRecords&, const BenchRecords&) = default;
};


inline constexpr int bench_state_version = 1;
inline constexpr size_t bench_state_max_size = 64 * 1024;

std::string format_bench_state(const BenchRecords& records);
// An error is one line, "line N: ...".
Result<BenchRecords> parse_bench_state(std::string_view text);

// Wall-clock times as the file gives them: ISO 8601 in UTC with
// milliseconds, "2026-12-24T08:40:31.123Z".
std::string format_utc_ms(int64_t ms);
std::optional<int64_t> parse_utc_ms(std::string_view text);

}  // namespace qv
