// Dialog resource 5: the record dialog "Record User Message", and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace record_id {
inline constexpr int exit = 1;
inline constexpr int close = 2; // the close box and Escape
inline constexpr int message_list = 102;
inline constexpr int record = 103;
inline constexpr int input_device = 104;
inline constexpr int play = 105;
inline constexpr int output_device = 106;
inline constexpr int stop = 107;
inline constexpr int new_message = 108;
inline constexpr int delete_message = 109;
inline constexpr int edit = 110;
inline constexpr int meter = 175;
inline constexpr int help = 998;
} // namespace record_id

const dialog_resource& record_dialog_resource();

} // namespace qorlum::ui
