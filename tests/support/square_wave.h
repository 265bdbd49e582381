#pragma once
// Measures the tones in recorded sound: 16-bit mono samples cut into
// stretches of one square wave each, by the length of their half periods.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct MeasuredTone {
    double hz;
    double ms;
};

std::vector<MeasuredTone> measure_square_waves(const std::vector<int16_t>& samples, unsigned rate_hz);

// The samples of a raw S16_LE file.
std::vector<int16_t> read_s16_file(const std::string& path);

// An ALSA configuration whose default device records into `raw_file`
// (S16_LE as written) and plays nowhere.
std::string alsa_config_recording_to(const std::string& raw_file);

}  // namespace qv::test
