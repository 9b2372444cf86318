// The main window's rotation-rate commands and the rate it shows for a message.
//
// Each command acts on the message as it stands at the click, so a second click on the same
// button can undo the first: Inactive on an eligible message forces it off and a second one
// returns it to its schedule; Normal or High on an ineligible message forces it on and a second
// one returns it to its schedule. The fields changed here take effect at the rotation's next
// decision; nothing is restarted.
#pragma once

#include "library/records.h"
#include "model/clock.h"

namespace qorlum {

enum class rotation_rate { inactive, normal, high };

// The weight above which a message counts as high rate.
inline constexpr std::uint16_t normal_rate_limit = 85;

// Inactive when the message is not eligible now, otherwise Normal up to a weight of 85 and High
// above it.
rotation_rate displayed_rate(const mes_blk& e, const clock_snapshot& clock);

// Forces an eligible message off; returns an ineligible one to its schedule.
void rate_inactive(mes_blk& e, const clock_snapshot& clock);
// Follows the schedule (or forces on when ineligible), then lowers the importance so the
// weight is at most 75 plus the bonuses when it was above 85.
void rate_normal(mes_blk& e, const clock_snapshot& clock);
// Follows the schedule (or forces on when ineligible), then raises the importance by 95 minus
// the weight, up to 255, when the weight was 85 or less.
void rate_high(mes_blk& e, const clock_snapshot& clock);
// The command of rate `r`: one of the three above.
void apply_rate(mes_blk& e, rotation_rate r, const clock_snapshot& clock);

} // namespace qorlum
