// `g711_codec`: G.711 mu-law and A-law through libsndfile, the one codec of the programs. The
// stdout feed streams its samples through an encoder; the phone line encodes and decodes
// again, so what it writes is what a caller's handset decodes. G.711 codes each sample on its
// own, so blocks of any size give the same bytes.
//
// Owns the libsndfile stream (SNDFILE) of an encoder; no libsndfile type appears here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum::signal {

enum class g711_law { mu, a };

class g711_encoder {
public:
    // A headerless stream at `rate`, or nothing with `why` said when libsndfile refuses.
    static std::unique_ptr<g711_encoder> make(g711_law law, int rate, std::string& why);
    ~g711_encoder();
    g711_encoder(const g711_encoder&) = delete;
    g711_encoder& operator=(const g711_encoder&) = delete;

    // Appends one byte per sample to `out`; false when libsndfile failed.
    bool encode(std::span<const std::int16_t> samples, std::string& out);
    // Closes the stream; false when libsndfile reports a failure.
    bool close();

    struct stream;

private:
    g711_encoder();
    std::unique_ptr<stream> stream_;
};

// Headerless G.711 bytes back to 16-bit samples; nothing when libsndfile fails.
std::optional<std::vector<std::int16_t>> g711_decode(g711_law law, int rate,
                                                     std::span<const std::uint8_t> bytes);

// `in` encoded and decoded again, as a telephone line carries it; nothing when libsndfile fails.
std::optional<std::vector<std::int16_t>> g711_round_trip(g711_law law, int rate,
                                                         std::span<const std::int16_t> in);

} // namespace qorlum::signal
