// The whole state of the compressed-stream decoder for one sound. It is a plain value: a sound
// can stop after any byte of any block and resume later from a copy (a parked partial import).
#pragma once

#include <cstdint>

namespace qorlum {

struct decoder_state {
    std::uint8_t error = 0;           // set when the stream checksum did not match
    std::uint32_t bit_buffer = 0;     // newest byte in the low 8 bits
    std::uint8_t bit_count = 0;       // bits in bit_buffer not yet taken
    std::uint8_t group_left = 0;      // codes still to come in the current group
    std::uint8_t group_width = 0;     // w of the current group
    std::int16_t last_sample = 0;     // s1
    std::int16_t weight_1 = 0;        // a
    std::int16_t previous_sample = 0; // s2
    std::int16_t weight_2 = 0;        // b
    std::uint8_t checksum = 0x7D;     // running stream checksum
    std::int32_t samples_left = 0;
    std::int32_t bytes_fed = 0; // stream bytes handed to the decoder for this sound

    friend bool operator==(const decoder_state&, const decoder_state&) = default;
};

// The start state for a sound of `length` samples (the decoder counts it down as signed).
inline decoder_state start_state(std::uint32_t length) {
    decoder_state s;
    s.samples_left = static_cast<std::int32_t>(length);
    return s;
}

} // namespace qorlum
