// Dialog resource 1: the main window, and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace main_id {
inline constexpr int message_list = 105;
inline constexpr int load = 110;
inline constexpr int edit = 101;
inline constexpr int record = 103;
inline constexpr int settings = 111;
inline constexpr int help = 150;
inline constexpr int exit = 109;
inline constexpr int rate_inactive = 112;
inline constexpr int rate_normal = 106;
inline constexpr int rate_high = 107;
inline constexpr int icon = 130;
inline constexpr int status_line_1 = 201;
inline constexpr int status_line_2 = 204;
} // namespace main_id

// The status lines hold at most this many characters.
inline constexpr int status_line_chars = 32;

const dialog_resource& main_window_resource();

} // namespace qorlum::ui
