#include "dither_quantizer.h"

#include "loudness_meter.h"

#include <cmath>

namespace qorlum::signal {

namespace {

constexpr std::uint64_t seed = 0x51A7C0DE2026ULL;

// Noise transfer 1 + a1 z^-1 + a2 z^-2 + a3 z^-3: the monic filter of this order with the
// least noise power under 3.4 kHz at 11025 samples per second, the band above weighted 0.1 so
// that the noise it takes there stays within 3 dB of the flat total. Under 3.4 kHz it leaves
// the noise 3.2 dB below flat dither; the total rises 2.4 dB.
constexpr double shaping[3] = {-0.6505, 0.5086, -0.2368};

// In steps of 8 bits: what rounds to zero without dither.
constexpr double half_step = 0.5;

} // namespace

dither_quantizer::dither_quantizer(bool shaped, std::size_t silence_hold)
    : shaped_(shaped), hold_(silence_hold), rng_(seed) {
    quiet_.reserve(hold_);
}

// xorshift64*: fast, and the same numbers on every machine.
std::uint32_t dither_quantizer::next_random() {
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    return static_cast<std::uint32_t>((rng_ * 0x2545F4914F6CDD1DULL) >> 40); // 24 bits
}

std::int8_t dither_quantizer::dithered(double target) {
    constexpr double unit = 1.0 / 16777216.0;
    double v = target;
    if (shaped_) {
        v += shaping[0] * error_[0] + shaping[1] * error_[1] + shaping[2] * error_[2];
    }
    // Two uniform values in [0, 1) make a triangular dither of +-1 step.
    const double d = (next_random() - static_cast<double>(next_random())) * unit;
    const double rounded = std::nearbyint(v + d);
    if (shaped_) {
        // Only the rounding's own error is fed back: what saturation cuts off would come
        // back as a burst of large corrections in the samples after it.
        error_[2] = error_[1];
        error_[1] = error_[0];
        error_[0] = rounded - v;
    }
    const double q = rounded < -128 ? -128 : (rounded > 127 ? 127 : rounded);
    const double added = q - target;
    error_energy_ += added * added;
    return static_cast<std::int8_t>(q);
}

// A quiet run that ended before the hold: dithered, its exact zeros left zero.
void dither_quantizer::release_quiet(std::vector<std::int8_t>& out) {
    for (double t : quiet_) {
        out.push_back(t == 0 ? std::int8_t{0} : dithered(t));
    }
    quiet_.clear();
}

void dither_quantizer::process(std::span<const float> in, std::vector<std::int8_t>& out) {
    for (float x : in) {
        const double target = static_cast<double>(x) * 128.0;
        ++count_;
        if (hold_ == 0 || std::abs(target) >= half_step) {
            release_quiet(out);
            silenced_ = false;
            out.push_back(dithered(target));
            continue;
        }
        if (silenced_) {
            error_energy_ += target * target;
            out.push_back(0);
            continue;
        }
        quiet_.push_back(target);
        if (quiet_.size() >= hold_) {
            // Long enough to be a pause: all of it becomes silence, and the noise shaping
            // starts afresh after it instead of carrying an error from before the pause.
            for (double t : quiet_) {
                error_energy_ += t * t;
                out.push_back(0);
            }
            quiet_.clear();
            silenced_ = true;
            error_[0] = error_[1] = error_[2] = 0;
        }
    }
}

void dither_quantizer::flush(std::vector<std::int8_t>& out) {
    release_quiet(out);
}

double dither_quantizer::noise_db() const {
    if (count_ == 0) {
        return -HUGE_VAL;
    }
    return to_db(std::sqrt(error_energy_ / static_cast<double>(count_)) / 128.0);
}

} // namespace qorlum::signal
