// The decoder of the compressed audio stream: groups of 8 adaptive-predictive codes, each group
// led by a 4-bit width, read most-significant bit first, decoded into signed 8-bit samples.
//
// All of its state is the `decoder_state` value, so a caller may stop after any input byte and
// resume later from a copy. Arithmetic is integer only and wraps exactly where the stream
// format says (16-bit prediction, 32-bit weight products), done on unsigned types so that no
// input can reach signed overflow.
#pragma once

#include "pack/decoder_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qorlum {

inline constexpr std::size_t decoder_output_block = 4096;

// Where decoded samples go, one output block at a time.
class sample_sink {
public:
    virtual ~sample_sink() = default;
    // False when the bytes could not be stored.
    virtual bool put(std::span<const std::uint8_t> samples) = 0;
};

struct decode_result {
    std::size_t used = 0;          // input bytes consumed, the checksum byte included
    bool complete = false;         // every sample of the sound has been decoded
    bool checksum_pending = false; // complete, but the block ended before the checksum byte
};

// Decodes one input block. The samples go through `out` (a scratch block of 4096 bytes) to
// `sink`, which is handed every full block and whatever is left when the call returns. A sink
// that fails sets the state's error flag, so the sound is never given to an entry.
decode_result decode_block(decoder_state& s, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t, decoder_output_block> out, sample_sink& sink);

// Walks one input block as decode_block does, without computing a sample: the same result, and
// the same state except the predictor's fields (the samples and the weights), which it leaves
// alone. What a check of a pack needs (where each sound ends, whether its checksum holds) at a
// small part of the cost of decoding it; a state it has walked must not be decoded on.
decode_result skim_block(decoder_state& s, std::span<const std::uint8_t> in);

// The stream checksum byte that followed the block a sound completed in. A missing byte (the
// input ended) counts as a mismatch: the sound cannot be shown to be whole.
void check_trailing_checksum(decoder_state& s, std::optional<std::uint8_t> byte);

// One step of the predictor, shared by the encoder: the prediction from the state, and the
// state after a sample with difference d.
std::int16_t predict(const decoder_state& s);
void advance(decoder_state& s, std::int32_t d, std::int16_t prediction);

} // namespace qorlum
