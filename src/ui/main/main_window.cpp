#include "main_window.h"

#include "loaddlg.h"
#include "main_window_resource.h"
#include "player_tray.h"

#include "control/window_request.h"
#include "errors/error_table.h"
#include "library/raw_file.h"
#include "model/program.h"
#include "pack/pack_layout.h"
#include "runtime/player_runtime.h"
#include "session/player_session.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace qorlum::ui {

namespace {

QString status_text(const std::string& text) {
    return QString::fromLatin1(text.substr(0, status_line_chars));
}

} // namespace

main_window::main_window(player_runtime& player, event_host& events, shell_services services,
                         QWidget* parent)
    : main_window(player.session(), events, std::move(services), parent) {
    player_ = &player;
}

main_window::main_window(player_session& session, event_host& events, shell_services services,
                         QWidget* parent)
    : QDialog(parent), player_(nullptr), session_(session), events_(events),
      services_(std::move(services)), controls_(build_dialog(*this, main_window_resource())),
      edit_button_(controls_.control_as<QPushButton>(main_id::edit)),
      rate_inactive_(controls_.control_as<QRadioButton>(main_id::rate_inactive)),
      rate_normal_(controls_.control_as<QRadioButton>(main_id::rate_normal)),
      rate_high_(controls_.control_as<QRadioButton>(main_id::rate_high)),
      status_line_1_(controls_.control_as<QLabel>(main_id::status_line_1)),
      status_line_2_(controls_.control_as<QLabel>(main_id::status_line_2)),
      message_list_(controls_.control_as<QListWidget>(main_id::message_list)) {
    auto on_click = [this](int id, void (main_window::*command)()) {
        connect(controls_.control_as<QAbstractButton>(id), &QAbstractButton::clicked, this,
                command);
    };
    on_click(main_id::rate_inactive, &main_window::rate_inactive_command);
    on_click(main_id::rate_high, &main_window::rate_high_command);
    on_click(main_id::rate_normal, &main_window::rate_normal_command);
    on_click(main_id::exit, &main_window::exit_command);
    on_click(main_id::load, &main_window::load_command);
    on_click(main_id::settings, &main_window::settings_command);
    on_click(main_id::help, &main_window::help_command);
    on_click(main_id::edit, &main_window::edit_command);
    on_click(main_id::record, &main_window::record_command);
    connect(message_list_, &QListWidget::currentRowChanged, this, &main_window::list_selection);
    connect(message_list_, &QListWidget::itemDoubleClicked, this, &main_window::edit_command);

    session_listener listener;
    listener.reminder_due = [this](const std::string& text) {
        reminded_due_ = session_.state().reminder.reminder_due;
        refresh_status(true); // the panel shows the trouble while the box waits
        services_.inform(this, QStringLiteral("Messages Out of Date"), QString::fromLatin1(text));
    };
    listener.output_failed = [this] { refresh_status(true); };
    listener.output_back = [this] { refresh_status(true); };
    listener.output_lost = [this] { refresh_status(true); };
    listener.save_result = [this](bool) { refresh_status(true); };
    listener.play_log_health = [this](bool, const std::string&) { refresh_status(true); };
    listener.tables_changed = [this] {
        refresh_main_window();
        refresh_status(true);
        emit tables_changed_outside(); // an open record dialog shows its list afresh
    };
    session_.set_listener(std::move(listener));
}

main_window::~main_window() {
    // The session and the control service outlive the window: nothing they do may call back
    // into the window.
    session_.set_listener({});
    if (control_service* control = player_ != nullptr ? player_->control() : nullptr) {
        control->remove_request(show_window_request);
    }
}

void main_window::setup_window() {
    if (player_ == nullptr) {
        return; // a picture plays nothing
    }
    // From here on every idle pass feeds the output and then shows the status, also while a
    // dialog of ours is open.
    const session_start started = player_->start(std::nullopt, [this] {
        refresh_status();
        return false;
    });
    if (!started.started()) {
        // The program claims the installation before its windows exist; a window started on
        // its own still says why it plays nothing.
        services_.inform(this, QStringLiteral("On Hold Messages"),
                         QString::fromStdString(error_line(error_code::locked, started.refusal)));
        return;
    }
    const state_load_report& loaded = started.loaded;
    refresh_main_window();
    start_status();
    // The player started again (from the menu) asks this one to show its window instead of
    // saying that a player runs.
    if (control_service* control = player_->control()) {
        control->add_request(show_window_request, [this](const control_request&) {
            std::fprintf(stderr, "qorlumr: started again: showing the window\n");
            show_main_frame();
            return nlohmann::json{{"ok", true}, {"exit", 0}};
        });
    }
    if (loaded.damaged) {
        services_.inform(this, QStringLiteral("On Hold Messages"),
                         QString::fromLatin1(loaded.message));
    }
    if (session_.state().first_run) {
        import_initial_pack();
        open_help();
    }
}

void main_window::import_initial_pack() {
    program& p = session_.state();
    if (!raw_file::open_read(p.file(pack_file_name))) {
        return;
    }
    // The load dialog reads a pack file and finds the initial pack in the installation
    // directory, which it looks at first; the user's own choice of source is put back after.
    const std::uint8_t kind = p.load_source.source_kind;
    p.load_source.source_kind = source_pack_file;
    {
        loaddlg dialog(p, events_, services_, this);
        dialog.exec();
    }
    p.load_source.source_kind = kind;
    refresh_main_window();
    session_.mark_dirty();
}

bool main_window::idle_action() {
    const bool more = player_ != nullptr && player_->idle();
    refresh_status();
    return more;
}

void main_window::refresh_main_window() {
    const program& p = session_.state();
    status_line_1_->setText(status_text(text_of(p.pack_info.messages_by)));
    status_line_2_->setText(status_text(text_of(p.pack_info.contact)));

    row_count_ = 0;
    for (int i = 0; i < p.messages.count; ++i) {
        if (p.messages.items[static_cast<std::size_t>(i)].slot >= 0) {
            row_map_[static_cast<std::size_t>(row_count_)] = static_cast<std::uint8_t>(i);
            ++row_count_;
        }
    }
    fill_message_list(row_count_ > 0 ? 0 : -1);
    show_selected_rate();
    const bool selected = selected_entry() != nullptr;
    for (QWidget* w : {static_cast<QWidget*>(rate_inactive_), static_cast<QWidget*>(rate_normal_),
                       static_cast<QWidget*>(rate_high_), static_cast<QWidget*>(edit_button_)}) {
        w->setEnabled(selected);
    }
}

void main_window::fill_message_list(int selected_row) {
    const program& p = session_.state();
    // Filling the list is not a selection by the user.
    const QSignalBlocker quiet(message_list_);
    message_list_->clear();
    for (int r = 0; r < row_count_; ++r) {
        const mes_blk& e = p.messages.items[row_map_[static_cast<std::size_t>(r)]];
        message_list_->addItem(QString::fromLatin1(e.name_text()));
    }
    message_list_->setCurrentRow(selected_row);
}

int main_window::selected_index() const {
    const int row = message_list_->currentRow();
    if (row < 0 || row >= row_count_) {
        return -1;
    }
    const int index = row_map_[static_cast<std::size_t>(row)];
    // The map is rebuilt after every change of the table; an index past it names nothing.
    return session_.state().messages.valid_index(index) ? index : -1;
}

const mes_blk* main_window::selected_entry() const {
    const int index = selected_index();
    return index < 0 ? nullptr : &session_.state().messages.items[static_cast<std::size_t>(index)];
}

void main_window::show_selected_rate() {
    rate_inactive_->setChecked(false);
    rate_normal_->setChecked(false);
    rate_high_->setChecked(false);
    const mes_blk* e = selected_entry();
    if (e == nullptr) {
        return;
    }
    switch (displayed_rate(*e, session_.state().clock)) {
    case rotation_rate::inactive:
        rate_inactive_->setChecked(true);
        break;
    case rotation_rate::normal:
        rate_normal_->setChecked(true);
        break;
    case rotation_rate::high:
        rate_high_->setChecked(true);
        break;
    }
}

void main_window::minimize_main_frame() {
    window()->showMinimized();
}

void main_window::closeEvent(QCloseEvent* e) {
    // Only the frame's close request, with its confirmation, ends the program.
    e->ignore();
}

} // namespace qorlum::ui
