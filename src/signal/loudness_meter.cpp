#include "loudness_meter.h"

#include "audio_input.h"

#include <ebur128.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace qorlum::tool {

namespace {

constexpr int measure_rate = 48000;

// The medium converter: the fastest one passes only 80% of the band and reads white noise
// almost 1 LU low; this one passes 90% (white noise 0.3 LU under the best converter, which
// costs four times as much).
constexpr int measure_converter = SRC_SINC_MEDIUM_QUALITY;

struct state_deleter {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
struct resampler_deleter {
    void operator()(SRC_STATE* s) const { src_delete(s); }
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
    std::unique_ptr<SRC_STATE, resampler_deleter> resampler;
    std::vector<float> resampled;
    std::vector<float> scratch;
    bool ended = false;

    // Everything the converter gives for `in`; with `last`, its tail too.
    void measure(std::span<const float> in, bool last) {
        constexpr double ratio = static_cast<double>(measure_rate) / pack_sample_rate;
        resampled.resize(static_cast<std::size_t>(static_cast<double>(in.size()) * ratio) + 512);
        for (;;) {
            SRC_DATA data{};
            data.data_in = in.data();
            data.input_frames = static_cast<long>(in.size());
            data.data_out = resampled.data();
            data.output_frames = static_cast<long>(resampled.size());
            data.src_ratio = ratio;
            data.end_of_input = last ? 1 : 0;
            // The converter fails only on a bad ratio or buffer, which these never are.
            if (src_process(resampler.get(), &data) != 0) {
                return;
            }
            if (data.output_frames_gen > 0) {
                ebur128_add_frames_float(loudness.get(), resampled.data(),
                                         static_cast<std::size_t>(data.output_frames_gen));
            }
            in = in.subspan(static_cast<std::size_t>(data.input_frames_used));
            if (in.empty() && (!last || data.output_frames_gen == 0)) {
                return;
            }
        }
    }
};

loudness_meter::loudness_meter() : impl_(std::make_unique<impl>()) {
    impl_->loudness = new_state(measure_rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    impl_->peaks = new_state(pack_sample_rate, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    int err = 0;
    impl_->resampler.reset(src_new(measure_converter, 1, &err));
    if (!impl_->resampler) {
        throw std::bad_alloc();
    }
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
    std::transform(samples.begin(), samples.end(), impl_->scratch.begin(),
                   [](std::int8_t s) { return static_cast<float>(s) / 128.0f; });
    add(impl_->scratch);
}

loudness loudness_meter::result() {
    if (!impl_->ended) {
        impl_->measure({}, true);
        impl_->ended = true;
    }
    loudness r;
    double v = 0;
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
    return ratio > 0 ? 20.0 * std::log10(ratio) : -HUGE_VAL;
}

double from_db(double db) {
    return std::pow(10.0, db / 20.0);
}

} // namespace qorlum::tool
