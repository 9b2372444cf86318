// Integer sample arithmetic shared by the players.
#pragma once

#include <cstdint>

namespace qorlum {

inline std::int16_t saturate16(std::int32_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace qorlum
