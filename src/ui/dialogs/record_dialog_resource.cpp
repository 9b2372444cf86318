/*
 * Lays out the record dialog as a constant table of controls, then joins that table to the
 * caption, font, size and default button id in one resource that the accessor hands out. The ids
 * tie each row to the code that looks a control up; the frame and the level caption carry `no_id`.
 */
#include "record_dialog_resource.h"

#include "lev_rect.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

// Both columns must stay inside the 163 by 140 box: the right one ends at 84 + 76 = 160, the last
// row at 124 + 14 = 138. The meter's row alone names a maker function.
const control_resource controls[] = {
    {k::group_box, no_id, "User &Messages", 4, 2, 76, 86},
    {k::list_box, record_id::message_list, "", 8, 12, 68, 72},
    {k::push_button, record_id::record, "&Record", 84, 6, 76, 14, ":/glyphs/record-disc.svg"},
    {k::combo_box, record_id::input_device, "", 84, 22, 76, 42},
    {k::push_button, record_id::play, "&Play", 84, 40, 76, 14, ":/glyphs/play.svg"},
    {k::combo_box, record_id::output_device, "", 84, 56, 76, 44},
    {k::static_text, no_id, "Record Level:", 84, 72, 60, 8},
    {k::custom, record_id::meter, "", 84, 82, 76, 6, nullptr, false, 0, make_lev_rect},
    {k::push_button, record_id::new_message, "&New User Message", 4, 92, 76, 14},
    {k::push_button, record_id::delete_message, "&Delete Message", 4, 108, 76, 14},
    {k::push_button, record_id::edit, "&Edit Name/Schedule", 4, 124, 76, 14},
    {k::push_button, record_id::stop, "&Stop", 84, 92, 76, 14, ":/glyphs/stop.svg"},
    {k::push_button, record_id::help, "&Help", 84, 108, 76, 14, ":/glyphs/help.svg"},
    {k::push_button, record_id::exit, "E&xit", 84, 124, 76, 14, ":/glyphs/close.svg"},
};

// Enter clicks the focused button (Stop, while recording), and else Exit, the dialog's OK.
const dialog_resource resource{"Record User Message", "MS Sans Serif", 8, 163, 140, controls,
                               dialog_frame::titled,  record_id::exit};

} // namespace

const dialog_resource& record_dialog_resource() {
    return resource;
}

} // namespace qorlum::ui
