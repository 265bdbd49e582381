#include "support/square_wave.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qv::test {

std::vector<MeasuredTone> measure_square_waves(const std::vector<int16_t>& samples, unsigned rate_hz)
{
    // Runs of one sign: each a half period.
    std::vector<size_t> halves;
    for (size_t i = 0; i < samples.size();) {
        size_t j = i;
        while (j < samples.size() && (samples[j] >= 0) == (samples[i] >= 0))
            ++j;
        halves.push_back(j - i);
        i = j;
    }
    // Neighbouring half periods of (nearly) one length are one tone; a tone
    // may end in a half period cut short.
    std::vector<MeasuredTone> tones;
    size_t at = 0;
    while (at < halves.size()) {
        size_t half = halves[at];
        size_t frames = 0, whole = 0, count = 0;
        size_t k = at;
        for (; k < halves.size(); ++k) {
            long d = static_cast<long>(halves[k]) - static_cast<long>(half);
            if (d > 1 || d < -1)
                break;
            frames += halves[k];
            whole += halves[k];
            ++count;
        }
        // A shorter half period alone (not the start of another tone) is this one's cut-short end.
        bool alone = k + 1 >= halves.size() || std::labs(static_cast<long>(halves[k + 1]) - static_cast<long>(halves[k])) > 1;
        if (k < halves.size() && halves[k] < half && alone) {
            frames += halves[k];
            ++k;
        }
        double mean_half = static_cast<double>(whole) / static_cast<double>(count);
        tones.push_back({rate_hz / (2 * mean_half), 1000.0 * static_cast<double>(frames) / rate_hz});
        at = k;
    }
    return tones;
}

std::vector<int16_t> read_s16_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    return samples;
}

std::string alsa_config_recording_to(const std::string& raw_file)
{
    return "pcm.!default {\n"
           "    type file\n"
           "    slave.pcm { type null }\n"
           "    file \"" + raw_file + "\"\n"
           "    format \"raw\"\n"
           "}\n";
}

}  // namespace qv::test
