// The commands of the main window's buttons and list. Commands that change stored data only
// mark the state dirty; the idle step that follows saves it.
#include "help_section.h"
#include "loaddlg.h"
#include "main_window.h"
#include "setdlg.h"

#include "program.h"
#include "session/player_session.h"

namespace qorlum::ui {

void main_window::exit_command() {
    minimize_main_frame();
}

void main_window::list_selection() {
    show_selected_rate();
}

void main_window::rate_command(rotation_rate r) {
    // With nothing selected no entry changes, but the state is marked all the same.
    session_.rate_message(selected_index(), r);
    show_selected_rate();
}

void main_window::rate_inactive_command() {
    rate_command(rotation_rate::inactive);
}

void main_window::rate_normal_command() {
    rate_command(rotation_rate::normal);
}

void main_window::rate_high_command() {
    rate_command(rotation_rate::high);
}

void main_window::edit_command() {
    if (selected_entry() == nullptr) {
        return;
    }
    // The schedule editor joins here; until then the command has nothing to open.
}

void main_window::load_command() {
    {
        loaddlg dialog(session_.state(), events_, services_, this);
        dialog.exec();
    }
    refresh_main_window();
    session_.mark_dirty();
}

void main_window::settings_command() {
    {
        SetDlg dialog(session_, this);
        dialog.exec();
    }
    session_.mark_dirty();
}

void main_window::record_command() {
    // The record dialog joins here; until then the command has nothing to open.
}

void main_window::help_command() {
    open_help();
}

void main_window::open_help() {
    services_.open_help(this, session_.state().file(help_document_name), help_section::contents);
}

} // namespace qorlum::ui
