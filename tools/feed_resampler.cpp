/*
 * Converts mono 16-bit samples from 11025 Hz to the rate asked for, one block after another.
 * `make` creates a libsamplerate state only when the rates differ; without one, `convert` copies
 * its input. The state carries the filter's history between calls, so the blocks of one stream
 * must go through the same object in order.
 */
#include "feed_resampler.h"

#include <samplerate.h>

#include <cmath>
#include <utility>

namespace qorlum::tool {

namespace {

constexpr int programme_rate = 11025;
// Good enough for a telephone line and cheap on a small box: a sinc converter of middle
// quality, not the best.
constexpr int converter = SRC_SINC_MEDIUM_QUALITY;

} // namespace

// Only the plain decimal spelling matches: "8000" is taken, "08000" and "8000 " are not.
std::optional<int> feed_rate_named(const std::string& text) {
    for (const int rate : {8000, 11025, 16000}) {
        if (text == std::to_string(rate)) {
            return rate;
        }
    }
    return std::nullopt;
}

std::optional<feed_resampler> feed_resampler::make(int rate, std::string& why) {
    if (rate == programme_rate) {
        return feed_resampler(nullptr, 1.0);
    }
    int error = 0;
    SRC_STATE* state = src_new(converter, 1, &error);
    if (state == nullptr) {
        why = src_strerror(error);
        return std::nullopt;
    }
    return feed_resampler(state, static_cast<double>(rate) / programme_rate);
}

feed_resampler::~feed_resampler() {
    if (state_ != nullptr) {
        src_delete(static_cast<SRC_STATE*>(state_));
    }
}

// The source is left with a null state, so just one of the two destructors deletes the converter.
feed_resampler::feed_resampler(feed_resampler&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), ratio_(other.ratio_), in_(std::move(other.in_)),
      out_(std::move(other.out_)) {}

feed_resampler& feed_resampler::operator=(feed_resampler&& other) noexcept {
    // The converter held before passes to `other`, whose destructor deletes it.
    std::swap(state_, other.state_);
    ratio_ = other.ratio_;
    in_.swap(other.in_);
    out_.swap(other.out_);
    return *this;
}

void feed_resampler::convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
    if (state_ == nullptr) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    in_.resize(in.size());
    src_short_to_float_array(in.data(), in_.data(), static_cast<int>(in.size()));
    // The expected output plus 64 frames of room: 1000 samples to 16000 Hz make about 1451.2, so
    // 1516 places.
    out_.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio_)) + 64);
    SRC_DATA d{};
    d.data_in = in_.data();
    d.input_frames = static_cast<long>(in_.size());
    d.src_ratio = ratio_;
    // More input may follow, so the end of a block can stay in the converter and come out with a
    // later call.
    d.end_of_input = 0;
    // The converter keeps what it cannot yet use; every input frame is taken in the loop.
    while (d.input_frames > 0) {
        d.data_out = out_.data();
        d.output_frames = static_cast<long>(out_.size());
        if (src_process(static_cast<SRC_STATE*>(state_), &d) != 0) {
            return;
        }
        const std::size_t made = static_cast<std::size_t>(d.output_frames_gen);
        const std::size_t start = out.size();
        // `out` grows by what this pass made, after what it already holds.
        out.resize(start + made);
        src_float_to_short_array(out_.data(), out.data() + start, static_cast<int>(made));
        d.data_in += d.input_frames_used;
        d.input_frames -= d.input_frames_used;
        // A pass that neither takes nor makes anything would repeat forever.
        if (d.input_frames_used == 0 && made == 0) {
            return;
        }
    }
}

} // namespace qorlum::tool
