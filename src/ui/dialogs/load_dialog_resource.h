// Dialog resource 2: the load dialog, and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace load_id {
inline constexpr int messages_by = 201;
inline constexpr int user = 202;
inline constexpr int note = 203;
inline constexpr int have_disk = 102;
inline constexpr int drive = 104;
inline constexpr int download = 105;
inline constexpr int directory = 106;
inline constexpr int load_now = 101;
inline constexpr int cancel = 103;
inline constexpr int browse = 107;
} // namespace load_id

const dialog_resource& load_dialog_resource();

} // namespace qorlum::ui
