// A look-ahead peak limiter: a gain ride that keeps the true peak (the peak between samples,
// estimated at four times the rate) under a ceiling without clipping anything.
//
// The gain needed by each sample is known `delay()` samples before the sample leaves, so the
// gain falls smoothly ahead of a peak (over the look-ahead) and recovers after it (release),
// never by more than the peak needs. Output equals input delayed, times that gain; flush()
// hands out the last delayed samples, so every sound leaves with exactly as many samples as
// it came with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorlum::signal {

class peak_limiter {
public:
    explicit peak_limiter(double ceiling); // linear, full scale 1.0

    void process(std::span<const float> in, std::vector<float>& out);
    void flush(std::vector<float>& out);

    double deepest_gain() const { return deepest_; } // the lowest gain it applied (1: none)
    std::uint64_t limited_samples() const { return limited_; }

    static constexpr std::size_t look_ahead = 64; // samples, about 6 ms
    static constexpr std::size_t interp_half = 8; // taps on each side of the interpolator
    static constexpr std::size_t delay() { return interp_half + look_ahead - 1; }

private:
    void push(float x, std::vector<float>& out);
    float estimated_peak(std::uint64_t c) const;

    static constexpr std::size_t ring = 256; // > delay() + interp_half, a power of two
    double ceiling_;
    double release_; // share of the way back to unity gain per sample
    // Interpolator taps for the points a quarter, a half and three quarters past a sample.
    std::array<std::array<float, 2 * interp_half>, 3> taps_{};
    std::array<float, ring> x_{};          // input by sample index modulo ring
    std::array<float, look_ahead> need_{}; // gain each recent sample needs
    std::array<float, look_ahead> held_{}; // the ridden gain before smoothing
    float last_held_ = 1.0f;
    std::uint64_t in_count_ = 0;
    std::uint64_t out_count_ = 0;
    std::uint64_t fed_ = 0; // samples pushed, the flushing zeros included
    double deepest_ = 1.0;
    std::uint64_t limited_ = 0;
};

} // namespace qorlum::signal
