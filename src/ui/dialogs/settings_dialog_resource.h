// Dialog resource 4: the settings dialog, and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace settings_id {
inline constexpr int ok = 1;
inline constexpr int level = 103;
inline constexpr int device_group = 109;
inline constexpr int device = 110;
} // namespace settings_id

const dialog_resource& settings_dialog_resource();

} // namespace qorlum::ui
