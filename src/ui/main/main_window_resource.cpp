/*
 * Describes the main window as constant data: one row per control with its kind, id, caption,
 * place, size and sometimes a picture. The window's constructor hands it to build_dialog and then
 * fetches controls by the same ids, so an id used there must keep its row here.
 */
#include "main_window_resource.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

// The four numbers are left, top, width and height: the list box (8, 12, 84, 106) ends at 92
// across and 118 down, inside its group box, which ends at 96 and 122.
const control_resource controls[] = {
    {k::group_box, no_id, "&Messages", 4, 0, 92, 122},
    {k::list_box, main_id::message_list, "", 8, 12, 84, 106},
    {k::push_button, main_id::load, "&Load", 100, 4, 64, 17, ":/glyphs/load.svg"},
    {k::push_button, main_id::edit, "&Edit", 100, 24, 64, 17, ":/glyphs/edit.svg"},
    {k::push_button, main_id::record, "&Record", 100, 44, 64, 17, ":/glyphs/record.svg"},
    {k::push_button, main_id::settings, "&Settings", 100, 64, 64, 17, ":/glyphs/settings.svg"},
    {k::push_button, main_id::help, "&Help", 100, 84, 64, 17, ":/glyphs/help.svg"},
    {k::push_button, main_id::exit, "E&xit", 100, 104, 64, 17, ":/glyphs/exit.svg"},
    {k::group_box, no_id, "Current Message Rotation Rate", 4, 124, 160, 25},
    {k::radio_button, main_id::rate_inactive, "Inactive", 8, 133, 45, 12},
    {k::radio_button, main_id::rate_normal, "Normal", 60, 133, 45, 12},
    {k::radio_button, main_id::rate_high, "High", 112, 133, 45, 12},
    {k::icon, main_id::icon, "", 4, 154, 21, 20, ":/icons/qorlum.svg"},
    {k::static_text, main_id::status_line_1, "", 32, 154, 130, 12},
    {k::static_text, main_id::status_line_2, "", 32, 162, 130, 10},
};

// No default button: Enter clicks the focused button, and on the list it does nothing (a
// double click edits the message).
const dialog_resource resource{"", "MS Sans Serif", 8, 167, 176, controls};

} // namespace

const dialog_resource& main_window_resource() {
    return resource;
}

} // namespace qorlum::ui
