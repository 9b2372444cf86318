#include "peak_limiter.h"

#include "audio_input.h"

#include <algorithm>
#include <cmath>

namespace qorlum::signal {

namespace {

constexpr double release_seconds = 0.08;
// Gains under this (0.1 dB down) count as limiting in the report.
constexpr float limited_below = 0.9886f;
constexpr double pi = 3.14159265358979323846;

double windowed_sinc(double u, double half) {
    if (std::abs(u) >= half) {
        return 0;
    }
    const double w = 0.5 * (1.0 + std::cos(pi * u / half));
    return u == 0 ? 1.0 : w * std::sin(pi * u) / (pi * u);
}

} // namespace

peak_limiter::peak_limiter(double ceiling)
    : ceiling_(ceiling), release_(1.0 - std::exp(-1.0 / (release_seconds * pack_sample_rate))) {
    for (std::size_t p = 0; p < taps_.size(); ++p) {
        const double frac = 0.25 * static_cast<double>(p + 1);
        for (std::size_t k = 0; k < 2 * interp_half; ++k) {
            // tap k weighs the sample at offset k - (interp_half - 1) from the left sample
            const double offset = static_cast<double>(k) - static_cast<double>(interp_half - 1);
            taps_[p][k] = static_cast<float>(windowed_sinc(frac - offset, interp_half + 0.5));
        }
    }
    need_.fill(1.0f);
    held_.fill(1.0f);
}

// The largest magnitude at sample c and on the way to c + 1.
float peak_limiter::estimated_peak(std::uint64_t c) const {
    float peak = std::abs(x_[c % ring]);
    for (const auto& t : taps_) {
        float v = 0;
        for (std::size_t k = 0; k < t.size(); ++k) {
            const std::uint64_t at = c + k; // c - (interp_half - 1) + k, shifted to stay unsigned
            if (at >= interp_half - 1) {
                v += t[k] * x_[(at - (interp_half - 1)) % ring];
            }
        }
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

void peak_limiter::push(float x, std::vector<float>& out) {
    const std::uint64_t t = fed_++;
    x_[t % ring] = x;
    if (t < interp_half) {
        return;
    }
    // Sample c now has all of its interpolator's right-hand neighbours.
    const std::uint64_t c = t - interp_half;
    const float peak = estimated_peak(c);
    need_[c % look_ahead] =
        peak > ceiling_ ? static_cast<float>(ceiling_ / static_cast<double>(peak)) : 1.0f;
    // Held: the least gain any sample of the look-ahead needs, recovering slowly after it.
    const float least = *std::min_element(need_.begin(), need_.end());
    const float recovered = static_cast<float>(last_held_ + (1.0 - last_held_) * release_);
    last_held_ = std::min(least, recovered);
    held_[c % look_ahead] = last_held_;
    // The mean over the look-ahead ramps the gain down over it. Each held value of the window
    // is at most the need of the oldest sample in it, so that sample leaves under the ceiling.
    float sum = 0;
    for (float h : held_) {
        sum += h;
    }
    const float gain = sum / static_cast<float>(look_ahead);
    if (c + 1 < look_ahead) {
        return;
    }
    const std::uint64_t o = c + 1 - look_ahead;
    if (o >= in_count_) {
        return; // a flushing zero
    }
    out.push_back(x_[o % ring] * gain);
    ++out_count_;
    if (gain < limited_below) {
        ++limited_;
        deepest_ = std::min(deepest_, static_cast<double>(gain));
    }
}

void peak_limiter::process(std::span<const float> in, std::vector<float>& out) {
    for (float x : in) {
        ++in_count_;
        push(x, out);
    }
}

void peak_limiter::flush(std::vector<float>& out) {
    while (out_count_ < in_count_) {
        push(0.0f, out);
    }
}

} // namespace qorlum::signal
