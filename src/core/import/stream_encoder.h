// The encoder of the compressed audio stream, the other half of stream_decoder.h: lossless for
// signed 8-bit samples.
//
// It runs the decoder's own predictor. Every difference is taken modulo 256 into -128..127,
// the one value the low 8 bits of the reconstruction allow within 8 bits, so every width up to 8
// follows the same path through the predictor and the smallest width that holds a group's 8
// differences is the smallest that reproduces its samples exactly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qorlum {

// The stream bytes of a sound (without the stream checksum byte that follows them).
std::vector<std::uint8_t> encode_stream(std::span<const std::int8_t> samples);

} // namespace qorlum
