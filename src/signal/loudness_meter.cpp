/*
 * Measures a sound with two libebur128 states fed side by side: one takes the interpolator's 48
 * kHz output for loudness and range, the other the samples as given for the peaks. The first call
 * of result pushes out the interpolator's tail and ends the sound; later blocks are ignored, and
 * result can be called again.
 */
#include "loudness_meter.h"

#include "audio_input.h"
#include "measure_interpolator.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace qorlum::signal {

namespace {

constexpr int measure_rate = 48000;

struct state_deleter {
    // ebur128_destroy takes the address of a pointer and nulls it; here that is the deleter's own
    // copy.
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

std::unique_ptr<ebur128_state, state_deleter> new_state(unsigned rate, int mode) {
    std::unique_ptr<ebur128_state, state_deleter> s(ebur128_init(1, rate, mode));
    if (!s) {
        throw std::bad_alloc();
    }
    return s;
}

} // namespace

struct loudness_meter::impl {
    std::unique_ptr<ebur128_state, state_deleter> loudness; // at 48 kHz
    std::unique_ptr<ebur128_state, state_deleter> peaks;    // at the pack's rate
    measure_interpolator interpolator;
    std::vector<float> resampled;
    std::vector<float> scratch;
    bool ended = false;

    // Everything the interpolator gives for `in`; with `last`, its tail too.
    void measure(std::span<const float> in, bool last) {
        resampled.clear();
        if (last) {
            interpolator.finish(resampled);
        } else {
            interpolator.add(in, resampled);
        }
        // A short block may complete no output: with the default 24 taps, a first block of 12
        // samples gives nothing and one of 13 gives five.
        if (!resampled.empty()) {
            ebur128_add_frames_float(loudness.get(), resampled.data(), resampled.size());
        }
    }
};

loudness_meter::loudness_meter() : impl_(std::make_unique<impl>()) {
    impl_->loudness = new_state(measure_rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    impl_->peaks = new_state(pack_sample_rate, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
}

loudness_meter::~loudness_meter() = default;

void loudness_meter::add(std::span<const float> samples) {
    if (!samples.empty() && !impl_->ended) {
        ebur128_add_frames_float(impl_->peaks.get(), samples.data(), samples.size());
        impl_->measure(samples, false);
    }
}

void loudness_meter::add(std::span<const std::int8_t> samples) {
    impl_->scratch.resize(samples.size());
    // -128 becomes -1.0 and 127 becomes 0.9921875.
    std::transform(samples.begin(), samples.end(), impl_->scratch.begin(),
                   [](std::int8_t s) { return static_cast<float>(s) / 128.0f; });
    add(impl_->scratch);
}

loudness loudness_meter::result() {
    // The tail must go in once only, or a second call would change the loudness.
    if (!impl_->ended) {
        impl_->measure({}, true);
        impl_->ended = true;
    }
    loudness r;
    double v = 0;
    // With no finite value, as for silence, the field keeps its default.
    if (ebur128_loudness_global(impl_->loudness.get(), &v) == EBUR128_SUCCESS && std::isfinite(v)) {
        r.integrated = v;
    }
    if (ebur128_loudness_range(impl_->loudness.get(), &v) == EBUR128_SUCCESS && std::isfinite(v)) {
        r.range = v;
    }
    if (ebur128_true_peak(impl_->peaks.get(), 0, &v) == EBUR128_SUCCESS) {
        r.true_peak = to_db(v);
    }
    if (ebur128_sample_peak(impl_->peaks.get(), 0, &v) == EBUR128_SUCCESS) {
        r.sample_peak = to_db(v);
    }
    return r;
}

double to_db(double ratio) {
    // The factor 20 is for amplitudes, not powers: 0.5 gives about -6.02 dB. The test also sends
    // negative ratios to -inf.
    return ratio > 0 ? 20.0 * std::log10(ratio) : -HUGE_VAL;
}

double from_db(double db) {
    // -inf comes back as 0, so silence survives both directions.
    return std::pow(10.0, db / 20.0);
}

} // namespace qorlum::signal
