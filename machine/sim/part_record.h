#pragma once
// What a simulated part keeps between runs of the program, as a part left
// powered on its bench would: its registers, its mode, the conversions
// under way, what its sensor feels and when all this was so. The bus
// itself (a transaction half done, a mode pulse train half sent) is not
// kept: a new run opens a fresh one.

#include <cstdint>

namespace qv {

struct PartRecord {
    int64_t saved_at_ms = 0;      // wall clock, ms since 1970 UTC
    bool in_socket = true;        // powered; all below but th, tl, config,
                                  // sensor_c and ambient_c matter only then
    uint8_t th = 25;              // temperature bytes
    uint8_t tl = 18;
    uint8_t config = 0x02;        // the stored bits 0 to 4
    bool thermostat = false;
    bool converting = false;
    bool continuous = false;
    uint32_t conversion_in_us = 0;  // until the conversion under way is done
    bool done = true;
    uint8_t temp = 0;             // the last conversion
    bool output_active = false;   // the thermostat output
    double sensor_c = 21.0;       // the body the sensor measures
    double ambient_c = 21.0;
    double drift_phase = 0.0;     // radians, of the ambient's wandering
    friend bool operator==(const PartRecord&, const PartRecord&) = default;
};

}  // namespace qv
