// The level table: 256 gains for the signed level indices -128..127, about one decibel per step,
// with index 0 at unity gain 1024. Music levels (`level_index`, `duck_index`) and the telephone
// processing's gain both look their gains up here.
#pragma once

#include <cstdint>

namespace qorlum {

inline constexpr std::int16_t unity_gain = 1024;

// Gain of a level index: 0 below -66, 32767 from 31 on.
std::int16_t level_gain(std::int8_t index);

} // namespace qorlum
