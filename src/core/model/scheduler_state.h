// State the rotation scheduler keeps between its runs.
#pragma once

#include <cstdint>

namespace qorlum {

struct scheduler_state {
    std::int8_t current_message = 0; // outside 0..count-1: none
    std::int8_t current_music = 0;   // outside 0..count-1: none
    std::int32_t gap = 0;            // samples of music between two messages
    std::uint16_t dice = 50;         // 0..99
};

} // namespace qorlum
