// `measure_interpolator`: the pack's 11025 Hz samples raised to 48 kHz for the loudness
// measurement only, a fixed 640/147 polyphase windowed-sinc (Kaiser) interpolator.
//
// BS.1770 defines its K-weighting at 48 kHz, so the meter runs there; the general converter
// (libsamplerate) did that at six times the cost of the rest of a build. The measurement needs
// much less: a passband flat to about 5 kHz, where the K-weighting lifts the top of the band,
// and images (5.5 kHz and up, lifted by the same shelf) far enough down not to add to the
// power. Each output sample is one dot product of `taps` input samples with a precomputed
// phase, so the cost is `taps` multiply-adds per 48 kHz sample.
//
// Output n stands at input time n * 147 / 640 (no delay): the filter is centred, its lookahead
// (taps / 2 input samples) is held back until more input comes or `finish` pads with silence.
// A sound of N input samples gives ceil(N * 640 / 147) output samples.
//
// Owns its coefficient table and a short history of input; a value type, one per sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorlum::signal {

class measure_interpolator {
public:
    static constexpr int up = 640;   // 48000 / gcd(48000, 11025)
    static constexpr int down = 147; // 11025 / gcd
    static constexpr int default_taps = 24;

    // `taps` per phase: a multiple of 4 (the dot product runs four lanes), at least 8.
    explicit measure_interpolator(int taps = default_taps);

    int taps() const { return taps_; }

    // Appends to `out` every 48 kHz sample that `in` completes.
    void add(std::span<const float> in, std::vector<float>& out);
    // Ends the input: appends the samples still held back (the last taps / 2 input samples'
    // worth), so that the whole sound is out. Nothing is added after it.
    void finish(std::vector<float>& out);

    // The interpolator's gain at `hz` (a frequency at 48 kHz, 0..24000) from its coefficients:
    // the magnitude of the full-rate filter's response, 1 in the passband.
    double response(double hz) const;

private:
    void run(std::vector<float>& out, std::int64_t limit);

    int taps_;
    std::vector<float> phases_;  // up rows of taps_, in the order of the input they weigh
    std::vector<float> history_; // input from history_start_ on
    std::int64_t history_start_; // input index of history_[0] (negative: the silence before)
    std::int64_t received_ = 0;  // input samples given
    std::int64_t next_ = 0;      // next output index
    bool finished_ = false;
};

} // namespace qorlum::signal
