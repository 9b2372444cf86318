// The encoder of the compressed audio stream, the other half of stream_decoder.h: lossless for
// signed 8-bit samples.
//
// It runs the decoder's own predictor. Every difference is taken modulo 256 into -128..127,
// the one value the low 8 bits of the reconstruction allow within 8 bits, so every width up to 8
// follows the same path through the predictor and the smallest width that holds a group's 8
// differences is the smallest that reproduces its samples exactly.
#pragma once

#include "pack/decoder_state.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qorlum {

// Encodes a sound handed over in blocks of any size, appending the stream bytes to the
// caller's buffer as groups of 8 samples complete, so a long sound needs no more memory than
// one block. The bytes equal encode_stream of all the samples at once.
class stream_encoder {
public:
    explicit stream_encoder(std::uint32_t length) : state_(start_state(length)) {}

    void put(std::span<const std::int8_t> samples, std::vector<std::uint8_t>& out);
    // Encodes a last short group and pads the final byte with zero bits.
    void finish(std::vector<std::uint8_t>& out);

private:
    void put_bits(std::uint32_t value, unsigned bits, std::vector<std::uint8_t>& out);
    void encode_group(std::vector<std::uint8_t>& out);

    decoder_state state_;
    std::int8_t group_[8] = {};
    unsigned group_size_ = 0;
    std::uint8_t acc_ = 0; // bits not yet in a whole byte, oldest highest
    unsigned acc_bits_ = 0;
};

// The stream bytes of a sound (without the stream checksum byte that follows them).
std::vector<std::uint8_t> encode_stream(std::span<const std::int8_t> samples);

} // namespace qorlum
