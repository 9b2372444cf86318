#include "phone_line.h"

#include "g711_codec.h"

#include <algorithm>
#include <utility>

namespace qorlum::signal {

namespace {

constexpr double ratio = static_cast<double>(phone_rate) / 11025.0;

} // namespace

std::optional<phone_line> phone_line::create(std::int64_t input_samples, std::string& why) {
    auto converter = resampler::make(phone_quality, ratio, why);
    if (!converter) {
        return std::nullopt;
    }
    phone_line line(std::move(*converter));
    line.wanted_ = input_samples * phone_rate / 11025;
    return line;
}

std::optional<std::vector<std::int16_t>> phone_line::put(std::span<const std::int16_t> in) {
    return convert(in, false);
}

std::optional<std::vector<std::int16_t>> phone_line::finish() {
    return convert({}, true);
}

std::optional<std::vector<std::int16_t>> phone_line::convert(std::span<const std::int16_t> in,
                                                             bool last) {
    std::vector<std::int16_t> line;
    // The converter keeps part of its input back; the room covers that and the tail.
    const auto room = static_cast<std::size_t>(static_cast<double>(in.size()) * ratio) + 4096;
    if (!converter_.convert(in, last, room, line)) {
        return std::nullopt;
    }
    // Exactly the samples the whole input makes: the converter's estimate may differ by one.
    const std::int64_t wanted_now = std::max<std::int64_t>(0, wanted_ - given_);
    if (static_cast<std::int64_t>(line.size()) > wanted_now) {
        line.resize(static_cast<std::size_t>(wanted_now));
    }
    if (last) {
        line.resize(static_cast<std::size_t>(wanted_now), 0);
    }
    given_ += static_cast<std::int64_t>(line.size());
    return g711_round_trip(g711_law::mu, phone_rate, line);
}

} // namespace qorlum::signal
