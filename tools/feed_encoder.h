// `feed_encoder`: samples in the encoding a telephone system reads from a program: "slin"
// (signed 16-bit little-endian), or G.711 "ulaw" / "alaw" through libsndfile, one byte a
// sample.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qorlum::tool {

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

    struct g711;

private:
    explicit feed_encoder(feed_format f);
    feed_format format_;
    std::unique_ptr<g711> g711_;
};

} // namespace qorlum::tool
