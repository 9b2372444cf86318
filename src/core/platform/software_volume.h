// Volume applied in software to samples on their way to the device: exact integer scaling by
// v / 65535, so the full volume passes every sample unchanged and volume 0 gives silence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorlum {

// The volume a mono stream plays at: the left (low) half of the volume value.
inline std::uint16_t mono_volume(std::uint32_t volume) {
    return static_cast<std::uint16_t>(volume & 0xFFFF);
}

// The volume value that plays `v` on both channels, as a device's volume is set.
inline std::uint32_t stereo_volume(std::uint16_t v) {
    return std::uint32_t{v} * 65536 + v;
}

// The scaling an on-hold level 0..100 plays at: L * 65535 / 100, truncated, so 100 passes every
// sample unchanged and 0 is silence. The one conversion of a level: the output sets it on its
// device (stereo_volume), a render applies it to the samples it writes.
inline std::uint16_t level_volume(std::uint8_t level) {
    return static_cast<std::uint16_t>(std::uint32_t{level} * 65535 / 100);
}

// Scales `bytes` bytes of samples in `bits` (16 signed host order, 8 unsigned) from `in` to
// `out` (which may be the same memory).
void apply_volume(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, int bits,
                  std::uint16_t v);

} // namespace qorlum
