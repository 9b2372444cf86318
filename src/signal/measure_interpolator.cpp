#include "measure_interpolator.h"

#include <cmath>
#include <complex>
#include <stdexcept>

namespace qorlum::signal {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double input_rate = 11025.0;

// The cutoff as a share of the input's Nyquist frequency (5512.5 Hz) and the Kaiser window's
// beta. With 24 taps the response is flat within 0.01 dB to 4.5 kHz and the images of 0..5 kHz
// are at least 45 dB down (tests/signal/measure_interpolator_test.cpp holds it to that); the
// band between 5 kHz and Nyquist, where 8-bit sounds carry little, is let through half.
constexpr double cutoff = 0.96;
constexpr double kaiser_beta = 5.0;

// Modified Bessel function of the first kind, order 0 (its series converges fast for the
// window's arguments).
double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) {
            break;
        }
    }
    return sum;
}

// The windowed sinc at `t` input samples from the centre; the window spans half_width each side.
double kernel(double t, double half_width) {
    const double r = t / half_width;
    if (r <= -1.0 || r >= 1.0) {
        return 0.0;
    }
    const double x = pi * cutoff * t;
    const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
    return cutoff * sinc * bessel_i0(kaiser_beta * std::sqrt(1.0 - r * r)) / bessel_i0(kaiser_beta);
}

// Input offset (in input samples, output time minus input time) that coefficient k of phase p
// weighs.
double offset(int p, int k, int taps) {
    return static_cast<double>(p + measure_interpolator::up * (taps / 2 - 1 - k)) /
           measure_interpolator::up;
}

} // namespace

measure_interpolator::measure_interpolator(int taps)
    : taps_(taps), history_start_(-(taps / 2 - 1)) {
    if (taps < 8 || taps % 4 != 0) {
        throw std::invalid_argument("measure_interpolator: taps must be a multiple of 4, >= 8");
    }
    phases_.resize(static_cast<std::size_t>(up) * static_cast<std::size_t>(taps));
    std::vector<double> exact(phases_.size());
    double sum = 0;
    for (int p = 0; p < up; ++p) {
        for (int k = 0; k < taps; ++k) {
            const double v = kernel(offset(p, k, taps), taps / 2.0);
            exact[static_cast<std::size_t>(p * taps + k)] = v;
            sum += v;
        }
    }
    // Unity gain at DC on average over the phases (each phase's own sum is within a few
    // parts in a million of it).
    for (std::size_t i = 0; i < exact.size(); ++i) {
        phases_[i] = static_cast<float>(exact[i] * up / sum);
    }
    history_.assign(static_cast<std::size_t>(taps / 2 - 1), 0.0f);
}

void measure_interpolator::run(std::vector<float>& out, std::int64_t limit) {
    const std::int64_t half = taps_ / 2;
    const std::int64_t end = history_start_ + static_cast<std::int64_t>(history_.size());
    const auto n_taps = static_cast<std::size_t>(taps_);
    while (next_ < limit) {
        const std::int64_t t0 = next_ * down;
        const std::int64_t base = t0 / up;
        if (base + half >= end) {
            break;
        }
        const float* x = history_.data() + (base - half + 1 - history_start_);
        const float* c = phases_.data() + static_cast<std::size_t>(t0 % up) * n_taps;
        // Four lanes, summed at the end, so the compiler can keep them in one vector register.
        float acc[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < n_taps; k += 4) {
            acc[0] += c[k] * x[k];
            acc[1] += c[k + 1] * x[k + 1];
            acc[2] += c[k + 2] * x[k + 2];
            acc[3] += c[k + 3] * x[k + 3];
        }
        out.push_back((acc[0] + acc[2]) + (acc[1] + acc[3]));
        ++next_;
    }
    // Drop the input no later output reads.
    const std::int64_t keep_from = (next_ * down) / up - half + 1;
    if (keep_from > history_start_) {
        const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(
            keep_from - history_start_, static_cast<std::int64_t>(history_.size())));
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
        history_start_ += static_cast<std::int64_t>(drop);
    }
}

void measure_interpolator::add(std::span<const float> in, std::vector<float>& out) {
    if (finished_ || in.empty()) {
        return;
    }
    history_.insert(history_.end(), in.begin(), in.end());
    received_ += static_cast<std::int64_t>(in.size());
    out.reserve(out.size() + in.size() * up / down + 1);
    run(out, INT64_MAX);
}

void measure_interpolator::finish(std::vector<float>& out) {
    if (finished_) {
        return;
    }
    finished_ = true;
    // The silence after the sound completes the last outputs; the count stops at the sound's
    // own length.
    history_.insert(history_.end(), static_cast<std::size_t>(taps_ / 2), 0.0f);
    run(out, (received_ * up + down - 1) / down);
}

double measure_interpolator::response(double hz) const {
    std::complex<double> h = 0;
    const double w = 2.0 * pi * hz / input_rate;
    for (int p = 0; p < up; ++p) {
        for (int k = 0; k < taps_; ++k) {
            const double t = offset(p, k, taps_);
            h += static_cast<double>(phases_[static_cast<std::size_t>(p * taps_ + k)]) *
                 std::polar(1.0, -w * t);
        }
    }
    return std::abs(h) / up;
}

} // namespace qorlum::signal
