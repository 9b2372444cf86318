/*
 * Keeps the contents of the installer's box as static data, two controls and the frame that takes
 * them, and hands out a reference that stays good while the program runs.
 */
#include "install_progress_resource.h"

namespace qorlum::ui {

namespace {

using k = control_kind;

const control_resource controls[] = {
    {k::centred_text, progress_id::text, "Installing the Qor Lumora. Please wait...", 16, 28, 212,
     12},
    {k::icon, progress_id::icon, "", 12, 64, 32, 20, ":/icons/qorlum.svg"},
};

const dialog_resource resource{"", "Times New Roman", 8, 240, 91, controls, dialog_frame::popup};

} // namespace

const dialog_resource& install_progress_resource() {
    return resource;
}

} // namespace qorlum::ui
