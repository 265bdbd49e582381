#pragma once
// The values `set` takes. A set point in every notation of the screen's
// entry field (30, -5, 30C, -0.5C, 86F, 0x1E, 1Eh, 00011110b), rounded as
// the field rounds, and refused beyond the part's range instead of clamped;
// configuration flags as FLAG=0|1.

#include <string>
#include <string_view>
#include <vector>

#include "machine/result.h"

namespace qv::ctl {

inline constexpr int part_min_c = -55;
inline constexpr int part_max_c = 125;

// The temperature byte `text` stands for.
Result<int> parse_set_point(std::string_view text);

// Which configuration bits to set and which to clear.
struct ConfigChange {
    int set = 0;
    int clear = 0;
    friend bool operator==(const ConfigChange&, const ConfigChange&) = default;
};

Result<ConfigChange> parse_config_flags(const std::vector<std::string>& items);

// The value to write for `change` made on `read`, the register as last
// read: THF and TLF go as 1 (which leaves a latched flag alone) unless
// they are to be cleared; bits 5 to 7 go back as read.
int config_to_write(int read, const ConfigChange& change);

// The bits whose read-back must show the change: the stored settings; a
// cleared THF or TLF may rightly latch again at the next conversion.
inline constexpr int config_settings_mask = 0x07;

}  // namespace qv::ctl
