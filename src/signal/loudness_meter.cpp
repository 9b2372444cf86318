#include "loudness_meter.h"

#include "audio_input.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorlum::tool {

struct loudness_meter::impl {
    ebur128_state* state = nullptr;
    std::vector<float> scratch;
};

loudness_meter::loudness_meter() : impl_(std::make_unique<impl>()) {
    impl_->state = ebur128_init(1, pack_sample_rate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK |
                                    EBUR128_MODE_SAMPLE_PEAK);
    if (!impl_->state) {
        throw std::bad_alloc();
    }
}

loudness_meter::~loudness_meter() {
    ebur128_destroy(&impl_->state);
}

void loudness_meter::add(std::span<const float> samples) {
    if (!samples.empty()) {
        ebur128_add_frames_float(impl_->state, samples.data(), samples.size());
    }
}

void loudness_meter::add(std::span<const std::int8_t> samples) {
    impl_->scratch.resize(samples.size());
    std::transform(samples.begin(), samples.end(), impl_->scratch.begin(),
                   [](std::int8_t s) { return static_cast<float>(s) / 128.0f; });
    add(impl_->scratch);
}

loudness loudness_meter::result() const {
    loudness r;
    double v = 0;
    if (ebur128_loudness_global(impl_->state, &v) == EBUR128_SUCCESS && std::isfinite(v)) {
        r.integrated = v;
    }
    if (ebur128_loudness_range(impl_->state, &v) == EBUR128_SUCCESS && std::isfinite(v)) {
        r.range = v;
    }
    if (ebur128_true_peak(impl_->state, 0, &v) == EBUR128_SUCCESS) {
        r.true_peak = to_db(v);
    }
    if (ebur128_sample_peak(impl_->state, 0, &v) == EBUR128_SUCCESS) {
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
