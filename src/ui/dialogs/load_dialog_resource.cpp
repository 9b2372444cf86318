#include "load_dialog_resource.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

const control_resource controls[] = {
    {k::static_text, no_id, "Messages by", 4, 14, 56, 13},
    {k::static_text, load_id::messages_by, "", 64, 14, 124, 13},
    {k::static_text, no_id, "User", 4, 24, 56, 13},
    {k::static_text, load_id::user, "", 64, 24, 124, 13},
    {k::static_text, load_id::note, "", 64, 32, 124, 26},
    {k::static_text, no_id, "Software by", 4, 60, 52, 13},
    {k::static_text, no_id, "Qor Lumora on-hold player\nsupport: see Help in the main window", 64,
     60, 124, 20},
    {k::radio_button, load_id::have_disk, "Have &Disk", 4, 96, 56, 13},
    {k::combo_box, load_id::drive, "", 144, 96, 44, 40},
    {k::radio_button, load_id::download, "&Internet Download", 4, 108, 76, 17},
    // The folder field leaves room for a Browse button: a Linux folder is typed less often than
    // it is picked.
    {k::edit, load_id::directory, "", 84, 112, 70, 12, nullptr, true},
    {k::push_button, load_id::browse, "&Browse...", 156, 111, 32, 14},
    {k::push_button, load_id::load_now, "Load Now", 4, 128, 184, 17},
    {k::push_button, load_id::cancel, "Cancel", 4, 148, 184, 17},
};

// Enter in the directory field loads from the directory just typed.
const dialog_resource resource{"Load Messages or Music", "MS Sans Serif",  8, 191, 167, controls,
                               dialog_frame::titled,     load_id::load_now};

} // namespace

const dialog_resource& load_dialog_resource() {
    return resource;
}

} // namespace qorlum::ui
