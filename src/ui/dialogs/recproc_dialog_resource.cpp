/*
 * Describes the processing box as a constant table of two controls and the resource that frames
 * it.
 */
#include "recproc_dialog_resource.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

// `recproc_dlg` fetches the status as a `QLabel` and Cancel as a `QPushButton`, so a row's kind
// and id must change together with that code.
const control_resource controls[] = {
    {k::push_button, recproc_id::cancel, "Cancel", 184, 28, 50, 14},
    {k::centred_text, recproc_id::status, "Automatic Level Control.  Please wait....", 4, 8, 232,
     13},
};

// Enter and Escape both cancel: Cancel is the box's only button.
const dialog_resource resource{"Process Recording for Telephone",
                               "MS Sans Serif",
                               8,
                               240,
                               46,
                               controls,
                               dialog_frame::titled,
                               recproc_id::cancel};

} // namespace

const dialog_resource& recproc_dialog_resource() {
    return resource;
}

} // namespace qorlum::ui
