#include "feed_resampler.h"

#include <cmath>
#include <utility>

namespace qorlum::signal {

namespace {

constexpr int programme_rate = 11025;
// Good enough for a telephone line and cheap on a small box: a sinc converter of middle
// quality, not the best.
constexpr resampler_quality converter = resampler_quality::medium;

} // namespace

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
        return feed_resampler(std::nullopt);
    }
    auto r = resampler::make(converter, static_cast<double>(rate) / programme_rate, why);
    if (!r) {
        return std::nullopt;
    }
    return feed_resampler(std::move(r));
}

void feed_resampler::convert(std::span<const std::int16_t> in, std::vector<std::int16_t>& out) {
    if (!resampler_) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    const auto room =
        static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * resampler_->ratio()));
    // A failure of the converter ends the block where it failed, as a short block.
    resampler_->convert(in, false, room + 64, out);
}

} // namespace qorlum::signal
