// Dialog resource 3: the schedule editor, and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace edit_id {
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int name = 101;
inline constexpr int commence_date = 154;
inline constexpr int commence_time = 153;
inline constexpr int expiry_date = 152;
inline constexpr int expiry_time = 155;
inline constexpr int from = 106;
inline constexpr int to = 156;
// The weekday boxes, Monday first, and the importance radios, lowest first: consecutive ids.
inline constexpr int first_weekday = 162;
inline constexpr int first_importance = 157;
} // namespace edit_id

const dialog_resource& edit_dialog_resource();

} // namespace qorlum::ui
