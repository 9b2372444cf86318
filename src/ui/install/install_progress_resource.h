// Dialog resource 7: the box the installer shows while it works, and where it stands.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace progress_id {
inline constexpr int text = 101;
inline constexpr int icon = 102;
} // namespace progress_id

// The box's top-left corner on the screen, in dialog units.
inline constexpr int install_progress_x = 100;
inline constexpr int install_progress_y = 100;

const dialog_resource& install_progress_resource();

} // namespace qorlum::ui
