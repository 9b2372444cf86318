/*
 * Runs the main window: SetupWindow loads the state, starts playback and opens the output, and
 * from then on idle passes, two timers and the output's notices drive the work. Methods here that
 * change stored data only raise state_dirty_, and the next idle pass saves. The list, the rate
 * buttons and the Edit button all depend on row_map_, which turns a list row into an index of the
 * message table. The program, output and event host are held by reference and must outlive the
 * window, whose destructor still uses the last two.
 */
#include "main_window.h"

#include "loaddlg.h"
#include "main_window_resource.h"

#include "import/pack_layout.h"
#include "library/raw_file.h"
#include "library/state_file.h"
#include "playback/rotation_rate.h"
#include "playback/sequencer.h"
#include "playback/wsc.h"
#include "program.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace qorlum::ui {

namespace {

// Cuts before converting, which is exact because Latin-1 has one byte per character: a text of 40
// bytes shows its first 32.
QString status_text(const std::string& text) {
    return QString::fromLatin1(text.substr(0, status_line_chars));
}

} // namespace

// The control pointers are looked up in controls_, so it must stay declared before them in the
// class; members are initialised in declaration order.
main_window::main_window(program& p, wsc& output, event_host& events, shell_services services,
                         QWidget* parent)
    : QDialog(parent), p_(p), output_(output), events_(events), services_(std::move(services)),
      controls_(build_dialog(*this, main_window_resource())),
      edit_button_(controls_.control_as<QPushButton>(main_id::edit)),
      rate_inactive_(controls_.control_as<QRadioButton>(main_id::rate_inactive)),
      rate_normal_(controls_.control_as<QRadioButton>(main_id::rate_normal)),
      rate_high_(controls_.control_as<QRadioButton>(main_id::rate_high)),
      status_line_1_(controls_.control_as<QLabel>(main_id::status_line_1)),
      status_line_2_(controls_.control_as<QLabel>(main_id::status_line_2)),
      message_list_(controls_.control_as<QListWidget>(main_id::message_list)) {
    // Connects `clicked`, which a user's click emits but setChecked() does not, so showing a rate
    // never runs a rate command.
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
}

main_window::~main_window() {
    // The window receives the output's notices: the device is closed while it still exists,
    // so no notice can reach it after it has gone.
    output_.close();
    // The hook calls into this window, so it is let go here, and the timers with it, before the
    // members it uses are destroyed.
    idle_hook_.reset();
    events_.kill_timer(*this, output_retry_timer);
    events_.kill_timer(*this, reminder_timer);
}

// The order matters: playback starts from the loaded state, and the idle hook is in place before a
// first-run dialog can open. A failed open is not fatal; the retry timer tries again after 5
// seconds.
void main_window::SetupWindow() {
    load_state(p_);
    state_dirty_ = false;
    // From here on every idle pass feeds the output, also while a dialog of ours is open.
    idle_hook_ = events_.add_idle_hook([this] { return IdleAction(); });
    playback_start(p_);
    if (!output_.open(*this)) {
        events_.set_timer(*this, output_retry_timer, output_retry_ms);
    }
    refresh_main_window();
    if (p_.first_run) {
        import_initial_pack();
        open_help();
    }
    // Started last, so the first reminder check cannot come up over the first-run import dialog.
    events_.set_timer(*this, reminder_timer, reminder_check_ms);
}

// Does nothing when the pack file cannot be opened for reading. Otherwise the state is marked
// dirty whatever the dialog's result.
void main_window::import_initial_pack() {
    if (!raw_file::open_read(p_.file(pack_file_name))) {
        return;
    }
    // The load dialog reads a pack file and finds the initial pack in the installation
    // directory, which it looks at first; the user's own choice of source is put back after.
    const std::uint8_t kind = p_.load_source.source_kind;
    p_.load_source.source_kind = source_pack_file;
    {
        loaddlg dialog(p_, events_, this);
        dialog.exec();
    }
    p_.load_source.source_kind = kind;
    refresh_main_window();
    state_dirty_ = true;
}

// The output is fed before the save, so writing the file does not delay the refill. Several
// changes between two passes cost one save.
bool main_window::IdleAction() {
    output_.idle_refill();
    if (state_dirty_) {
        save_state(p_);
        state_dirty_ = false;
    }
    return false;
}

void main_window::refresh_main_window() {
    status_line_1_->setText(status_text(text_of(p_.pack_info.messages_by)));
    status_line_2_->setText(status_text(text_of(p_.pack_info.contact)));

    // Entries with a negative slot get no row. With slots 3, -1 and 0 the map becomes 0, 2 and
    // row_count_ is 2, so row 1 stands for entry 2.
    row_count_ = 0;
    for (int i = 0; i < p_.messages.count; ++i) {
        if (p_.messages.items[static_cast<std::size_t>(i)].slot >= 0) {
            row_map_[static_cast<std::size_t>(row_count_)] = static_cast<std::uint8_t>(i);
            ++row_count_;
        }
    }
    {
        // Filling the list is not a selection by the user.
        const QSignalBlocker quiet(message_list_);
        message_list_->clear();
        for (int r = 0; r < row_count_; ++r) {
            const mes_blk& e = p_.messages.items[row_map_[static_cast<std::size_t>(r)]];
            message_list_->addItem(QString::fromLatin1(e.name_text()));
        }
        // A refresh moves the selection to the first row. The list's signals are blocked here,
        // which is why show_selected_rate() is called directly below.
        message_list_->setCurrentRow(row_count_ > 0 ? 0 : -1);
    }
    show_selected_rate();
    const bool selected = selected_entry() != nullptr;
    for (QWidget* w : {static_cast<QWidget*>(rate_inactive_), static_cast<QWidget*>(rate_normal_),
                       static_cast<QWidget*>(rate_high_), static_cast<QWidget*>(edit_button_)}) {
        w->setEnabled(selected);
    }
}

// Gives a pointer into the table itself, or nullptr when no row is current, so callers must test
// it. Writing through it changes the stored state.
mes_blk* main_window::selected_entry() {
    const int row = message_list_->currentRow();
    if (row < 0 || row >= row_count_) {
        return nullptr;
    }
    const int index = row_map_[static_cast<std::size_t>(row)];
    // The map is rebuilt after every change of the table; an index past it names nothing.
    return p_.messages.valid_index(index) ? &p_.messages.items[static_cast<std::size_t>(index)]
                                          : nullptr;
}

void main_window::show_selected_rate() {
    rate_inactive_->setChecked(false);
    rate_normal_->setChecked(false);
    rate_high_->setChecked(false);
    const mes_blk* e = selected_entry();
    if (e == nullptr) {
        return;
    }
    // The rate is worked out from the entry and the clock at this moment; the buttons do not
    // follow the clock by themselves.
    switch (displayed_rate(*e, p_.clock)) {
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

// window() is the top-level frame around this window, so the whole frame is minimised.
void main_window::minimize_main_frame() {
    window()->showMinimized();
}

// Hands a finished buffer back to the output; other kinds of notice are ignored.
void main_window::notice(const wave_notice& n) {
    if (n.kind == notice_kind::output_done) {
        output_.buffer_done(n.handle, n.header);
    }
}

void main_window::timer(int id) {
    if (id == output_retry_timer) {
        retry_output();
    } else if (id == reminder_timer) {
        check_reminder();
    }
}

// The timer is set again only if the open fails, so the first success ends the retries.
void main_window::retry_output() {
    events_.kill_timer(*this, output_retry_timer);
    if (!output_.open(*this)) {
        events_.set_timer(*this, output_retry_timer, output_retry_ms);
    }
}

void main_window::check_reminder() {
    // The timer is stopped first because the message box runs its own event loop, in which another
    // check could otherwise open a second box.
    events_.kill_timer(*this, reminder_timer);
    reminder_block& r = p_.reminder;
    // A due time equal to now does not count yet. An interval of 86400 gives time_never, while
    // 604800 gives a new due time reckoned from now, not from the old one. It is set before the
    // box opens.
    if (p_.clock.now > r.reminder_due) {
        // An interval of a day or less means the reminder is shown once.
        r.reminder_due = r.reminder_interval > 86400
                             ? due_after(p_.clock.now, r.reminder_interval)
                             : time_never;
        services_.inform(this, QStringLiteral("Messages Out of Date"),
                         QString::fromLatin1(text_of(r.reminder_text)));
        state_dirty_ = true;
    }
    // The next check comes 25 seconds after the box was dismissed.
    events_.set_timer(*this, reminder_timer, reminder_check_ms);
}

// QDialog's own handler is not called: it would run reject(), which here minimises the frame.
void main_window::closeEvent(QCloseEvent* e) {
    // Only the frame's close request, with its confirmation, ends the program.
    e->ignore();
}

} // namespace qorlum::ui
