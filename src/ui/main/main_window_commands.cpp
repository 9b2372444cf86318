// The commands of the main window's buttons and list. Commands that change stored data only
// mark the state dirty; the idle step that follows saves it.
#include "edit_dlg.h"
#include "help_section.h"
#include "loaddlg.h"
#include "main_window.h"
#include "rec_dlg.h"
#include "setdlg.h"

#include "install/program_files.h"
#include "model/program.h"
#include "session/player_session.h"

#include <QListWidget>
#include <QSignalBlocker>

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
    const int index = selected_index();
    if (index < 0) {
        return;
    }
    int result = QDialog::Rejected;
    {
        edit_dlg dialog(session_, index, this);
        result = dialog.exec();
    }
    if (result != QDialog::Accepted) {
        return;
    }
    // The editor changes names and schedules but adds or removes no entry: the rows keep their
    // map and their selection, only their texts are filled again. The commit marked the state.
    fill_message_list(message_list_->currentRow());
    show_selected_rate();
}

void main_window::load_command() {
    // A pack sent to the player over its socket is being imported: a second import on the same
    // run would interleave with it.
    if (session_.state().import.holder == import_holder::request) {
        services_.inform(this, QStringLiteral("Load Messages or Music"),
                         QStringLiteral("A pack sent to the player is being loaded. Use Load "
                                        "again when it has finished."));
        return;
    }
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
    {
        // Its destruction stops whatever it still records or plays, as its Stop button would.
        rec_dlg dialog(session_, events_, services_, this);
        connect(this, &main_window::tables_changed_outside, &dialog, &rec_dlg::tables_changed);
        dialog.exec();
    }
    // User messages may have been made, deleted, renamed or recorded, whatever the result.
    refresh_main_window();
    session_.mark_dirty();
}

void main_window::help_command() {
    open_help();
}

void main_window::open_help() {
    services_.open_help(this, session_.state().file(help_file_name), help_section::contents);
}

} // namespace qorlum::ui
