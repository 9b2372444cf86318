#include "playback/rotation_rate.h"

#include <algorithm>

namespace qorlum {

namespace {

// The first step shared by Normal and High: an eligible message follows its schedule, an
// ineligible one is forced active. Returns the weight with the new override.
std::uint16_t activate(mes_blk& e, const clock_snapshot& clock) {
    e.override = eligible(e, clock) ? follow_schedule : forced_active;
    return weight(e, clock);
}

} // namespace

rotation_rate displayed_rate(const mes_blk& e, const clock_snapshot& clock) {
    if (!eligible(e, clock)) {
        return rotation_rate::inactive;
    }
    return weight(e, clock) <= normal_rate_limit ? rotation_rate::normal : rotation_rate::high;
}

void rate_inactive(mes_blk& e, const clock_snapshot& clock) {
    e.override = eligible(e, clock) ? forced_inactive : follow_schedule;
}

void rate_normal(mes_blk& e, const clock_snapshot& clock) {
    const int s = activate(e, clock);
    if (s > normal_rate_limit) {
        e.importance = static_cast<std::uint8_t>(std::max(0, e.importance - (s - 75)));
    }
}

void rate_high(mes_blk& e, const clock_snapshot& clock) {
    const int s = activate(e, clock);
    if (s <= normal_rate_limit) {
        e.importance = static_cast<std::uint8_t>(std::min(255, e.importance + (95 - s)));
    }
}

void apply_rate(mes_blk& e, rotation_rate r, const clock_snapshot& clock) {
    switch (r) {
    case rotation_rate::inactive:
        rate_inactive(e, clock);
        break;
    case rotation_rate::normal:
        rate_normal(e, clock);
        break;
    case rotation_rate::high:
        rate_high(e, clock);
        break;
    }
}

} // namespace qorlum
