/*
 * Multiplies each sample's distance from silence by v / 65535 in integer arithmetic; at full
 * volume the bytes are just moved.
 */
#include "platform/software_volume.h"

#include <cstring>

namespace qorlum {

namespace {

// |s| * 65535 stays below 2^31, so the product fits; division truncates toward zero.
std::int32_t scale(std::int32_t s, std::uint16_t v) {
    return s * v / 65535;
}

} // namespace

void apply_volume(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, int bits,
                  std::uint16_t v) {
    if (v == 0xFFFF) {
        if (in != out) {
            std::memmove(out, in, bytes);
        }
        return;
    }
    if (bits == 8) {
        // Unsigned silence is 128, so scaling works on the offset from it: byte 228 at v 32767
        // gives 100 * 32767 / 65535 = 49, stored as 177.
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(scale(in[i] - 128, v) + 128);
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::int16_t s;
        std::memcpy(&s, in + i, 2);
        s = static_cast<std::int16_t>(scale(s, v));
        std::memcpy(out + i, &s, 2);
    }
}

} // namespace qorlum
