// Dialog resource 6: the box "Process Recording for Telephone" shown while a recording is
// levelled, and the ids of its controls.
#pragma once

#include "dialog_resource.h"

namespace qorlum::ui {

namespace recproc_id {
inline constexpr int cancel = 2;
inline constexpr int status = 106;
} // namespace recproc_id

// What the status text says once the box is set up (the table's own text is replaced).
inline constexpr const char* recproc_status_text = "Processing Audio. Please wait...";

const dialog_resource& recproc_dialog_resource();

} // namespace qorlum::ui
