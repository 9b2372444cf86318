// Float samples to signed 8 bits with TPDF dither, so quiet fades and the tails of speech
// become a little steady noise instead of distortion that follows the signal.
//
// The dither comes from a fixed-seed generator started afresh for every sound: the same sound
// always gives the same bytes, so pack builds are reproducible and a sound used twice is
// stored once. With `shaped`, the quantization error is fed back through a filter that moves
// noise out of the band a telephone line carries (under 3.4 kHz) into the band above it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qorlum::tool {

class dither_quantizer {
public:
    explicit dither_quantizer(bool shaped);

    // Full scale 1.0 becomes 128; results saturate at -128 and 127.
    void process(std::span<const float> in, std::vector<std::int8_t>& out);

    // The error the 8 bits added, over everything processed: its RMS in dBFS.
    double noise_db() const;

private:
    std::uint32_t next_random();

    bool shaped_;
    std::uint64_t rng_;
    double error_[3] = {}; // the last quantizer errors, newest first
    double error_energy_ = 0;
    std::uint64_t count_ = 0;
};

} // namespace qorlum::tool
