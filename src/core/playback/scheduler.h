// The rotation scheduler: which message is heard next, how much music separates two messages,
// and which background music plays. Each decision walks its table once, round-robin from the
// entry chosen last, against the clock snapshot as it stands (it never refreshes it).
#pragma once

#include "library/blklist.h"
#include "model/clock.h"

#include <cstdint>

namespace qorlum {

struct program;

// The figures one message run derives from the whole table before it visits any record.
struct rotation_terms {
    std::uint16_t top_weight = 0; // the largest weight, at least 35
    std::int32_t budget = 0;      // 231525000 / top_weight
    std::int32_t load = 0;        // weighted sum of the message lengths
    std::int32_t gap = 0;         // samples of music between two messages
    std::int16_t bias = 0;        // -50..50, added to every message's chance
};

rotation_terms rotation_terms_of(const message_table& messages, const clock_snapshot& clock);

// Sets `current_message` (the table's count when nothing is chosen) and `gap`, and moves the
// `wait_count` of every visited record.
void choose_next_message(program& p);

// Sets `current_music` to the next eligible background music with a repeat count, round-robin,
// or to the table's count when none qualifies.
void choose_next_music(program& p);

} // namespace qorlum
