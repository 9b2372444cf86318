/*
 * Holds the layout of the schedule editor as a constant table in dialog units, which
 * `build_dialog` turns into widgets for `edit_dlg`. The dialog finds its controls again by the ids
 * given here, so an id, its kind of control and the code that looks it up must change together.
 */
#include "edit_dialog_resource.h"

#include "typed_limit_edit.h"

#include "dialogs/schedule_editor.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

// Every edit but the name's holds this many characters, all of which are read.
constexpr int text_edit_limit = static_cast<int>(edit_read_limit);

// The name edit shows a stored name whole, even one longer than may be typed.
QWidget* make_name_edit(QWidget& dialog) {
    // The dialog is the Qt parent and so deletes the edit; nobody else may.
    return new typed_limit_edit(static_cast<int>(name_edit_limit), &dialog);
}

// The order of rows matters: it is the tab order, and a label's mnemonic goes to the row after it,
// so each label must stand directly before its edit. Alt+C, for instance, reaches the commence
// date. The letters N, C, E, F and T are each used once. The weekday and importance ids are
// computed from their first one: the five radios take 157 to 161 and the weekdays 162 to 168, so a
// sixth radio would run into Monday's id.
const control_resource controls[] = {
    {k::push_button, edit_id::ok, "OK", 134, 132, 48, 14},
    {k::push_button, edit_id::cancel, "Cancel", 184, 132, 48, 14},
    {k::static_text, no_id, "Message &Name", 4, 9, 60, 13},
    {k::custom, edit_id::name, "", 72, 9, 160, 13, nullptr, false, 0, make_name_edit},
    {k::static_text, no_id, "&Commence Date", 4, 26, 64, 13},
    {k::edit, edit_id::commence_date, "", 72, 26, 50, 13, nullptr, false, text_edit_limit},
    {k::static_text, no_id, "Time", 136, 26, 36, 13},
    {k::edit, edit_id::commence_time, "", 182, 26, 50, 13, nullptr, false, text_edit_limit},
    {k::static_text, no_id, "&Expiry Date", 4, 43, 60, 13},
    {k::edit, edit_id::expiry_date, "", 72, 43, 50, 13, nullptr, false, text_edit_limit},
    {k::static_text, no_id, "Time", 136, 43, 36, 13},
    {k::edit, edit_id::expiry_time, "", 182, 43, 50, 13, nullptr, false, text_edit_limit},
    {k::static_text, no_id, "Time of Day &From:", 4, 60, 64, 13},
    {k::edit, edit_id::from, "", 72, 60, 50, 13, nullptr, false, text_edit_limit},
    {k::static_text, no_id, "&To:", 136, 60, 40, 13},
    {k::edit, edit_id::to, "", 182, 60, 50, 13, nullptr, false, text_edit_limit},
    {k::group_box, no_id, "Days of Week", 4, 74, 228, 25},
    {k::check_box, edit_id::first_weekday + 0, "Mon", 8, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 1, "Tue", 40, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 2, "Wed", 72, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 3, "Thu", 104, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 4, "Fri", 136, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 5, "Sat", 168, 84, 30, 10},
    {k::check_box, edit_id::first_weekday + 6, "Sun", 200, 84, 30, 10},
    {k::group_box, no_id, "Underlying Rotation Rate (Importance)", 4, 102, 228, 24},
    {k::radio_button, edit_id::first_importance + 0, "Very Low", 12, 112, 40, 10},
    {k::radio_button, edit_id::first_importance + 1, "Low", 53, 112, 40, 10},
    {k::radio_button, edit_id::first_importance + 2, "Normal", 94, 112, 40, 10},
    {k::radio_button, edit_id::first_importance + 3, "High", 135, 112, 40, 10},
    {k::radio_button, edit_id::first_importance + 4, "Very High", 176, 112, 54, 10},
};

// Enter in any field is OK, as in the dialogs users know; Escape is Cancel.
const dialog_resource resource{"Edit Message Schedule", "MS Sans Serif", 8, 236, 150, controls,
                               dialog_frame::titled,    edit_id::ok};

} // namespace

// The reference stays good for the whole run: both the resource and the table its span points to
// are static.
const dialog_resource& edit_dialog_resource() {
    return resource;
}

} // namespace qorlum::ui
