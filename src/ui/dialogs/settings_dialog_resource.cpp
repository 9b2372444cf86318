/*
 * Describes the settings dialog as constant data in dialog units, handed out by reference for
 * build_dialog to turn into widgets.
 */
#include "settings_dialog_resource.h"

#include "dialogs/settings_rules.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

// The combo box's 64 units cover its open list: make_control gets 64 / 8 - 1 = 7 visible entries
// from them.
const control_resource controls[] = {
    {k::push_button, settings_id::ok, "OK", 184, 4, 50, 14},
    {k::static_text, no_id, "On Hold Level (0-100)", 4, 6, 72, 12},
    {k::edit, settings_id::level, "", 84, 4, 44, 12, nullptr, false,
     static_cast<int>(level_edit_chars)},
    {k::group_box, settings_id::device_group, "Sound Out Device", 2, 20, 236, 28},
    {k::combo_box, settings_id::device, "", 6, 32, 226, 64},
};

const dialog_resource resource{"Settings",           "MS Sans Serif", 8, 240, 52, controls,
                               dialog_frame::titled, settings_id::ok};

} // namespace

const dialog_resource& settings_dialog_resource() {
    return resource;
}

} // namespace qorlum::ui
