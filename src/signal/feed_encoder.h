// `feed_encoder`: samples in the encoding a telephone system reads from a program: "slin"
// (signed 16-bit little-endian), or G.711 "ulaw" / "alaw" (g711_codec.h), one byte a sample.
#pragma once

#include "g711_codec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qorlum::signal {

enum class feed_format { slin, ulaw, alaw };
inline constexpr const char* feed_formats_text = "slin, ulaw or alaw";

std::optional<feed_format> feed_format_named(const std::string& name);

class feed_encoder {
public:
    // An encoder at `rate`, or nothing with `why` said when libsndfile refuses.
    static std::unique_ptr<feed_encoder> make(feed_format f, int rate, std::string& why);
    ~feed_encoder();
    feed_encoder(const feed_encoder&) = delete;
    feed_encoder& operator=(const feed_encoder&) = delete;

    // Appends the encoded samples to `out`; false when libsndfile failed.
    bool encode(std::span<const std::int16_t> samples, std::string& out);

private:
    explicit feed_encoder(feed_format f) : format_(f) {}
    feed_format format_;
    std::unique_ptr<g711_encoder> g711_; // nothing for slin
};

} // namespace qorlum::signal
