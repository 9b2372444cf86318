// `feed_resampler`: the programme (11025 Hz) at the rate a telephone system takes it, through
// the resampler (resampler.h), block by block with its state carried from one block to the next.
// The feed to standard output and `render --rate` both convert with it in the same blocks of the
// programme, so the two give the same samples.
#pragma once

#include "resampler.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qorlum::signal {

// The rate a feed's option names: 8000, 11025 or 16000; nothing for any other text.
std::optional<int> feed_rate_named(const std::string& text);
inline constexpr const char* feed_rates_text = "8000, 11025 or 16000";

class feed_resampler {
public:
    // A converter to `rate`, or nothing with `why` said when libsamplerate has none.
    static std::optional<feed_resampler> make(int rate, std::string& why);

    // Converts the next block of programme samples, appending the result to `out`. At 11025 Hz
    // the samples pass unchanged.
    void convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out);

private:
    explicit feed_resampler(std::optional<resampler> r) : resampler_(std::move(r)) {}
    std::optional<resampler> resampler_; // nothing at 11025 Hz
};

} // namespace qorlum::signal
