// EBU R 128 measurement of one mono sound at the pack's rate (libebur128): integrated
// loudness, loudness range and true peak, plus the sample peak, fed a block at a time.
//
// The loudness is measured where ITU-R BS.1770 defines its K-weighting, at 48 kHz: the sound is
// raised to 48 kHz for the measurement only (measure_interpolator.h), so that bright sounds read as
// other meters read them. The peaks are the pack's own samples (true peak: libebur128's
// oversampling of them), the figures the limiter and the 8 bits are held to.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

namespace qorlum::signal {

struct loudness {
    double integrated = -HUGE_VAL;  // LUFS; -inf when the sound is silent or under 0.4 s
    double range = 0;               // LU
    double true_peak = -HUGE_VAL;   // dBTP
    double sample_peak = -HUGE_VAL; // dBFS
    bool measured() const { return integrated > -HUGE_VAL; }
};

class loudness_meter {
public:
    loudness_meter();
    ~loudness_meter();
    loudness_meter(const loudness_meter&) = delete;
    loudness_meter& operator=(const loudness_meter&) = delete;

    // Full scale is 1.0.
    void add(std::span<const float> samples);
    // 8-bit samples, full scale 128 (as the player turns them into 16 bits).
    void add(std::span<const std::int8_t> samples);
    // Ends the sound (the resampler's tail is measured too): nothing is added after it.
    loudness result();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// dB of a linear ratio and back; -inf for 0.
double to_db(double ratio);
double from_db(double db);

} // namespace qorlum::signal
