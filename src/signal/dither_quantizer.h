// Float samples to signed 8 bits with TPDF dither, so quiet fades and the tails of speech
// become a little steady noise instead of distortion that follows the signal.
//
// The dither comes from a fixed-seed generator started afresh for every sound: the same sound
// always gives the same bytes, so pack builds are reproducible and a sound used twice is
// stored once. With `shaped`, the quantization error is fed back through a filter that moves
// noise out of the band a telephone line carries (under 3.4 kHz) into the band above it.
//
// Silence stays silent: digital silence (exact zeros) is stored as zeros, and so is every run
// of samples under half a step that lasts at least `silence_hold` samples, where dither would
// only add hiss to a pause. Shorter dips (a low note's zero crossings, the gaps in a fade) are
// dithered like the rest. To know a run's length before its first sample leaves, the
// quantizer holds back up to `silence_hold` samples; flush() hands them out at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorlum::signal {

// 50 ms: more than half a period of any tone down to 20 Hz, so a fade or a bass note whose
// peaks still reach half a step is never cut, and shorter than the pauses between phrases.
inline constexpr std::size_t default_silence_hold = 551;

class dither_quantizer {
public:
    // `silence_hold` 0: every sample is dithered, silence too.
    explicit dither_quantizer(bool shaped, std::size_t silence_hold = default_silence_hold);

    // Full scale 1.0 becomes 128; results saturate at -128 and 127. Appends what it can
    // decide; the samples of a quiet run it cannot decide yet wait for the next call.
    void process(std::span<const float> in, std::vector<std::int8_t>& out);
    // Appends the samples held back: after it, out has one sample for every one given.
    void flush(std::vector<std::int8_t>& out);

    // The error the 8 bits added, over everything processed: its RMS in dBFS.
    double noise_db() const;

private:
    std::uint32_t next_random();
    std::int8_t dithered(double target);
    void release_quiet(std::vector<std::int8_t>& out);

    bool shaped_;
    std::size_t hold_;
    std::uint64_t rng_;
    double error_[3] = {}; // the last quantizer errors, newest first
    double error_energy_ = 0;
    std::uint64_t count_ = 0;
    std::vector<double> quiet_; // the targets of the quiet run not decided yet
    bool silenced_ = false;     // the current quiet run has lasted the hold: zeros
};

} // namespace qorlum::signal
