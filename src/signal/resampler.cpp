/*
 * Wraps one mono libsamplerate state so that a stream can be resampled in pieces. make() creates
 * the state, step() is a single src_process call, and convert() turns 16-bit input to float, loops
 * over step() and appends the 16-bit result. What the converter holds back between calls lives in
 * the state, so pieces must arrive in order, with `last` set on the final one.
 */
#include "resampler.h"

#include <samplerate.h>

#include <utility>

namespace qorlum::signal {

int libsamplerate_converter(resampler_quality quality) {
    return quality == resampler_quality::fastest ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY;
}

std::optional<resampler> resampler::make(resampler_quality quality, double ratio,
                                         std::string& why) {
    int error = 0;
    SRC_STATE* state = src_new(libsamplerate_converter(quality), 1, &error);
    if (state == nullptr) {
        why = src_strerror(error);
        return std::nullopt;
    }
    return resampler(state, ratio);
}

resampler::~resampler() {
    if (state_ != nullptr) {
        src_delete(static_cast<SRC_STATE*>(state_));
    }
}

// The exchange leaves the source with a null state, which its destructor skips; otherwise both
// objects would delete the same SRC_STATE.
resampler::resampler(resampler&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), ratio_(other.ratio_), in_(std::move(other.in_)),
      out_(std::move(other.out_)) {}

// The swap hands this object's old state to `other`, whose destructor frees it. Assigning an
// object to itself changes nothing.
resampler& resampler::operator=(resampler&& other) noexcept {
    std::swap(state_, other.state_);
    ratio_ = other.ratio_;
    in_.swap(other.in_);
    out_.swap(other.out_);
    return *this;
}

std::optional<resampler::step_result> resampler::step(std::span<const float> in, bool last,
                                                      std::span<float> out, std::string& why) {
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(in.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio_;
    d.end_of_input = last ? 1 : 0;
    if (const int err = src_process(static_cast<SRC_STATE*>(state_), &d); err != 0) {
        why = src_strerror(err);
        return std::nullopt;
    }
    return step_result{static_cast<std::size_t>(d.input_frames_used),
                       static_cast<std::size_t>(d.output_frames_gen)};
}

bool resampler::convert(std::span<const std::int16_t> in, bool last, std::size_t room,
                        std::vector<std::int16_t>& out) {
    in_.resize(in.size());
    src_short_to_float_array(in.data(), in_.data(), static_cast<int>(in.size()));
    // `room` bounds one call, not the total: a smaller room only means more turns of the loop.
    out_.resize(room);
    // libsamplerate takes a null input for "nothing yet" and would never flush its tail.
    static const float none = 0.0f;
    std::span<const float> rest = in_.empty() ? std::span<const float>(&none, 0) : in_;
    std::string why;
    // The converter keeps what it cannot yet use; every input sample is taken in the loop, and
    // after the last input it is called until it makes nothing more.
    while (!rest.empty() || last) {
        const auto r = step(rest, last, out_, why);
        if (!r) {
            return false;
        }
        const std::size_t start = out.size();
        out.resize(start + r->made);
        src_float_to_short_array(out_.data(), out.data() + start, static_cast<int>(r->made));
        rest = rest.subspan(r->used);
        // A call that makes nothing ends the loop if it also took nothing, which would repeat
        // forever, or if no input is left. One that took part of the input without output goes
        // round again.
        if (r->made == 0 && (r->used == 0 || rest.empty())) {
            break;
        }
    }
    return true;
}

} // namespace qorlum::signal
