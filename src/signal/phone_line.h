// The programme as a telephone line carries it: resampled from 11025 to 8000 samples a second
// (resampler.h), then through G.711 mu-law and back to 16 bits (g711_codec.h), so what is
// written is what a caller's handset decodes.
//
// It streams: samples go in a buffer at a time, and the line gives exactly 8000 samples for
// every 11025 put in once it is finished (the converter's tail is flushed, a last fraction of
// a sample padded with silence).
#pragma once

#include "resampler.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum::signal {

inline constexpr int phone_rate = 8000;
// The converter both the line and whoever checks it use.
inline constexpr resampler_quality phone_quality = resampler_quality::medium;

class phone_line {
public:
    // Nothing when libsamplerate cannot make its converter; `why` then says why.
    static std::optional<phone_line> create(std::int64_t input_samples, std::string& why);

    // The line's samples for the next input; empty when the codec failed.
    std::optional<std::vector<std::int16_t>> put(std::span<const std::int16_t> in);
    // The rest, once every input sample has been put.
    std::optional<std::vector<std::int16_t>> finish();

private:
    explicit phone_line(resampler r) : converter_(std::move(r)) {}
    std::optional<std::vector<std::int16_t>> convert(std::span<const std::int16_t> in, bool last);

    resampler converter_;
    std::int64_t wanted_ = 0; // output samples the whole input makes
    std::int64_t given_ = 0;
};

} // namespace qorlum::signal
