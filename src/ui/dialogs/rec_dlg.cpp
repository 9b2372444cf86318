/*
 * Runs the record dialog: a list of user messages, a choice of input and output device, and the
 * commands that record, play, edit and delete the selected message. A command first resolves the
 * selected row to a table record by identity, because the table can change while the dialog is
 * open. Recording and playback share one mode and may borrow the programme's output; stop() ends
 * both, processes a finished recording into its target, returns the output and goes back to idle.
 * Button states follow from the events passed to stabilize().
 */
#include "rec_dlg.h"

#include "edit_dlg.h"
#include "event_host.h"
#include "help_section.h"
#include "lev_rect.h"
#include "record_dialog_resource.h"
#include "recproc_dlg.h"

#include "install/program_files.h"
#include "model/program.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"
#include "session/player_session.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace qorlum::ui {

namespace {

// A device row is kept as a signed byte: a device past row 127 could be chosen but not kept.
constexpr int most_device_rows = 128;

// The meter after a recording: below its scale, so the bar is empty.
constexpr std::int8_t meter_after_recording = -60;

constexpr const char* caption = "Record User Message";

// Each byte becomes one character, so text with codes above 127 is read as Latin-1 and not as
// UTF-8.
QString shown(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Row numbers equal device ids, so the names are added in order with none skipped. With 2 devices
// and a stored row of 3 the index becomes -1, and recording or playing then waits for a pick.
void fill_devices(QComboBox& combo, const std::vector<std::string>& names, int stored) {
    const int rows = std::min(static_cast<int>(names.size()), most_device_rows);
    for (int id = 0; id < rows; ++id) {
        combo.addItem(shown(names[static_cast<std::size_t>(id)]));
    }
    // A stored row beyond the devices there are now leaves the box without a choice.
    combo.setCurrentIndex(stored >= 0 && stored < rows ? stored : -1);
}

// No choice gives -1, the same value that makes fill_devices leave the box without a choice; row 5
// gives 5.
std::int8_t stored_row(const QComboBox& combo) {
    return static_cast<std::int8_t>(std::clamp(combo.currentIndex(), -1, most_device_rows - 1));
}

} // namespace

rec_dlg::rec_dlg(player_session& session, event_host& events, shell_services services,
                 QWidget* parent)
    : QDialog(parent), session_(session), events_(events), services_(std::move(services)),
      controls_(build_dialog(*this, record_dialog_resource())),
      list_(controls_.control_as<QListWidget>(record_id::message_list)),
      input_(controls_.control_as<QComboBox>(record_id::input_device)),
      output_(controls_.control_as<QComboBox>(record_id::output_device)),
      record_(controls_.control_as<QPushButton>(record_id::record)),
      play_(controls_.control_as<QPushButton>(record_id::play)),
      stop_(controls_.control_as<QPushButton>(record_id::stop)),
      delete_(controls_.control_as<QPushButton>(record_id::delete_message)),
      edit_(controls_.control_as<QPushButton>(record_id::edit)),
      meter_(controls_.control_as<lev_rect>(record_id::meter)),
      capture_(session.sound(), session.state().file(temp_recording_name)),
      playback_(session.sound()) {
    setModal(true);
    capture_.on_level = [this](std::int8_t level) { meter_->set_level(level); };
    // A sound that plays to its end takes the same path as the Stop button. This runs inside
    // playback_.notice(), which must not touch its buffers after the call, because stop() frees
    // them.
    playback_.on_end = [this] { stop(); };
    const std::pair<int, void (rec_dlg::*)()> commands[] = {
        {record_id::record, &rec_dlg::record_command},
        {record_id::play, &rec_dlg::play_command},
        {record_id::stop, &rec_dlg::stop},
        {record_id::new_message, &rec_dlg::new_user_message},
        {record_id::delete_message, &rec_dlg::delete_message},
        {record_id::edit, &rec_dlg::edit_command},
        {record_id::help, &rec_dlg::help_command},
        {record_id::exit, &rec_dlg::exit_command},
    };
    for (const auto& [id, command] : commands) {
        connect(controls_.control_as<QPushButton>(id), &QPushButton::clicked, this, command);
    }
    // Must follow the construction of the controls, since it fills the list and both device boxes.
    setup_window();
    // Connected after the set-up's own choices: only the user's pick of a device counts.
    for (QComboBox* combo : {input_, output_}) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { stabilize(rec_event::device_picked); });
    }
}

// Ends whatever still runs, so a borrowed programme output is given back even when the dialog did
// not close through Exit. After Exit the mode is already idle and this does nothing.
rec_dlg::~rec_dlg() {
    stop();
}

// An empty list gets a new message at once, so there is normally something to record into; with a
// full table the list stays empty. That step already calls stabilize(), but before the device
// boxes are filled, so the setup event has to come last to see the final choices.
void rec_dlg::setup_window() {
    fill_list();
    if (list_->currentRow() < 0) {
        new_user_message();
    }
    const device_lists devices = session_.devices();
    const settings_block& s = session_.state().settings;
    fill_devices(*input_, devices.inputs, s.record_input_device);
    fill_devices(*output_, devices.outputs, s.record_output_device);
    stabilize(rec_event::setup);
}

namespace {

// These roles hold the identity of a row's record; Qt::UserRole itself holds the table index,
// which is only a first guess at where the record is now.
constexpr int id_role = Qt::UserRole + 1;
constexpr int length_role = Qt::UserRole + 2;
constexpr int recorded_role = Qt::UserRole + 3;

// Id and length together identify a record. The name is not compared, so a renamed message is
// still found, but a new recording changes the length and the row must then be refreshed by
// remember_identity().
bool same_record(const mes_blk& r, std::uint32_t id, std::uint32_t length) {
    return is_user_message(r) && r.id == id && r.length == length;
}

// The row's record is still the message the row showed: a recorded one that lost its audio
// was deleted from outside, and is free now.
bool still_there(const mes_blk& r, bool was_recorded) {
    return !was_recorded || r.slot >= 0;
}

} // namespace

// An index outside the table leaves the identity roles unset, and they read back as 0 and false.
void rec_dlg::add_row(int row, const QString& name, int index) {
    auto* item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, index);
    // The record's identity too: an import through the control socket moves the user messages
    // to the records after the pack's, and a row must still find its own.
    const message_table& t = session_.state().messages;
    if (t.valid_index(index)) {
        const mes_blk& r = t.items[static_cast<std::size_t>(index)];
        item->setData(id_role, QVariant::fromValue(r.id));
        item->setData(length_role, QVariant::fromValue(r.length));
        item->setData(recorded_role, r.slot >= 0);
    }
    list_->insertItem(row, item);
}

void rec_dlg::fill_list() {
    list_->clear();
    for (const user_message_row& r : user_message_rows(session_.state().messages)) {
        add_row(list_->count(), shown(r.name), r.index);
    }
    list_->setCurrentRow(list_->count() > 0 ? 0 : -1);
}

// Called from stop() while the mode is still recording, so a refill started here leaves the
// buttons alone and stop() sets them afterwards.
void rec_dlg::remember_identity(int index) {
    // A recording gives the record a new length: its rows take the identity it has now. A row
    // of a record that moved (an import while recording) is found by the dialog's next refill.
    const message_table& t = session_.state().messages;
    if (!t.valid_index(index)) {
        return;
    }
    const mes_blk& r = t.items[static_cast<std::size_t>(index)];
    bool listed = false;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(Qt::UserRole).toInt() == index) {
            item->setData(id_role, QVariant::fromValue(r.id));
            item->setData(length_role, QVariant::fromValue(r.length));
            item->setData(recorded_role, r.slot >= 0);
            listed = true;
        }
    }
    if (!listed) {
        tables_changed(); // recorded into a new record: the list shows it
    }
}

// Tries the remembered index first, then scans the table and returns the first match, or -1. A row
// that remembers index 12 finds its record at 15 after three records were put in front of it.
// Should two records share id and length, the one at the remembered index wins.
int rec_dlg::record_now(int index, std::uint32_t id, std::uint32_t length) const {
    const message_table& t = session_.state().messages;
    if (t.valid_index(index) && same_record(t.items[static_cast<std::size_t>(index)], id, length)) {
        return index;
    }
    for (int i = 0; i < t.count; ++i) {
        if (same_record(t.items[static_cast<std::size_t>(i)], id, length)) {
            return i;
        }
    }
    return -1;
}

// Returns the table index the selected row stands for now, or -1. With nothing selected it is
// silent; when the record has gone it refills the list and tells the operator. It returns -1 even
// though the refill may select another row, so no command acts on a message the operator did not
// pick.
int rec_dlg::selected_index() {
    const QListWidgetItem* item = list_->currentItem();
    if (item == nullptr || !item->isSelected()) {
        return -1;
    }
    int index =
        record_now(item->data(Qt::UserRole).toInt(), item->data(id_role).value<std::uint32_t>(),
                   item->data(length_role).value<std::uint32_t>());
    if (index >= 0 && !still_there(session_.state().messages.items[static_cast<std::size_t>(index)],
                                   item->data(recorded_role).toBool())) {
        index = -1;
    }
    if (index < 0) {
        // Copied before the refill, which deletes the item that holds the text.
        const QString name = item->text();
        tables_changed();
        tell(QStringLiteral("The message \"%1\" is no longer there: it was changed or deleted "
                            "from outside this dialog. The list shows the messages as they are "
                            "now.")
                 .arg(name));
    }
    return index;
}

// Rebuilds the list from the table in two passes: first the identities of the unrecorded rows and
// of the selected row are saved, then each record is listed if it counts as a listed user message
// or matches a saved unrecorded row. The selection follows the identity, not the row number, and
// falls back to the first row.
void rec_dlg::tables_changed() {
    // New rows not recorded yet are listed while their record is still a new user message.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shown_rows;
    std::pair<std::uint32_t, std::uint32_t> selected{0, 0};
    bool had_selection = false;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        // Id first, then length, the same order as the key built from the table below; the two are
        // compared as pairs.
        const std::pair key{item->data(id_role).value<std::uint32_t>(),
                            item->data(length_role).value<std::uint32_t>()};
        if (!item->data(recorded_role).toBool()) {
            shown_rows.push_back(key); // a new message, listed while it waits for its recording
        }
        if (item == list_->currentItem() && item->isSelected()) {
            selected = key;
            had_selection = true;
        }
    }
    list_->clear();
    const message_table& t = session_.state().messages;
    int select = -1;
    for (int i = 0; i < t.count; ++i) {
        const mes_blk& r = t.items[static_cast<std::size_t>(i)];
        const std::pair key{r.id, r.length};
        const bool was_shown = is_user_message(r) && std::find(shown_rows.begin(), shown_rows.end(),
                                                               key) != shown_rows.end();
        if (!listed_user_message(r) && !was_shown) {
            continue;
        }
        if (had_selection && key == selected && is_user_message(r)) {
            // The count before the row is added is the number that row will get: with two rows in
            // place, the third is row 2.
            select = list_->count();
        }
        add_row(list_->count(), shown(r.name_text()), i);
    }
    list_->setCurrentRow(select >= 0 ? select : (list_->count() > 0 ? 0 : -1));
    if (mode_ == rec_mode::idle) {
        stabilize(rec_event::message_deleted); // while recording the buttons stay as they are
    }
}

// The next button states depend on the previous ones as well as on the event and the current
// choices, so enabling_ is carried from call to call.
void rec_dlg::stabilize(rec_event e) {
    // The row is tested first because there is no current item to ask when it is -1.
    const rec_view view{mode_, list_->currentRow() >= 0 && list_->currentItem()->isSelected(),
                        input_->currentIndex() >= 0, output_->currentIndex() >= 0};
    const rec_enabling_change change = next_enabling(enabling_, e, view);
    enabling_ = change.enabling;
    record_->setEnabled(enabling_.record);
    play_->setEnabled(enabling_.play);
    stop_->setEnabled(enabling_.stop);
    delete_->setEnabled(enabling_.delete_message);
    edit_->setEnabled(enabling_.edit);
    // Focus moves after the buttons are enabled, since Qt does not give focus to a disabled
    // widget.
    switch (change.focus) {
    case rec_focus::stop:
        stop_->setFocus();
        break;
    case rec_focus::play:
        play_->setFocus();
        break;
    case rec_focus::list:
        list_->setFocus();
        break;
    case rec_focus::unchanged:
        break;
    }
}

void rec_dlg::tell(const QString& text) {
    if (services_.inform) {
        services_.inform(this, QString::fromLatin1(caption), text);
    }
}

// Handed to capture and playback as the callback for a device that did not open. Each call needs
// one matching give_back_main_output(): at once if the start still fails, otherwise in stop().
void rec_dlg::free_main_output() {
    session_.suspend_output();
}

void rec_dlg::give_back_main_output() {
    session_.resume_output();
}

// A running recording or playback is stopped first, and only then is the selection resolved:
// stop() can store a recording, which changes the record's length and can refill the list.
void rec_dlg::record_command() {
    if (mode_ != rec_mode::idle) {
        stop();
    }
    const int index = selected_index();
    if (index < 0 || input_->currentIndex() < 0) {
        return;
    }
    const capture_start started =
        capture_.start(input_->currentIndex(), [this] { free_main_output(); });
    if (!started.started) {
        // The mode is still idle here, so a later stop() would return early and never resume the
        // output; it has to be given back now.
        if (started.freed_device) {
            give_back_main_output();
        }
        tell(QStringLiteral("The sound input \"%1\" could not be opened, not even with the "
                            "programme's output closed. Choose another input, or close the "
                            "program that holds it.")
                 .arg(input_->currentText()));
        return;
    }
    // Remembers the loan for stop(), which resumes the output only when this is set.
    output_suspended_ = started.freed_device;
    mode_ = rec_mode::recording;
    stabilize(rec_event::recording_started);
    // Where the recording goes, whatever row is selected meanwhile, and which record that is,
    // should the table move under it.
    target_ = index;
    // The length is the one before the recording. stop() looks the record up with it before the
    // new audio is stored.
    target_id_ = session_.state().messages.items[static_cast<std::size_t>(index)].id;
    target_length_ = session_.state().messages.items[static_cast<std::size_t>(index)].length;
}

// Follows the same order as record_command(): stop, resolve the selection, then start.
void rec_dlg::play_command() {
    if (mode_ != rec_mode::idle) {
        stop();
    }
    const int index = selected_index();
    if (index < 0 || output_->currentIndex() < 0) {
        return;
    }
    const mes_blk& entry = session_.state().messages.items[static_cast<std::size_t>(index)];
    if (!valid_slot(entry.slot)) {
        return; // a new message not recorded yet has nothing to play
    }
    const playback_start started =
        playback_.start(session_.state().store.path_of(entry.slot), output_->currentIndex(),
                        [this] { free_main_output(); });
    if (!started.started) {
        if (started.freed_device) {
            give_back_main_output();
        }
        // A sound file that does not open leaves device_failed false, and the command ends without
        // a box.
        if (started.device_failed) {
            tell(QStringLiteral("The sound output \"%1\" could not be opened, not even with "
                                "the programme's output closed. Choose another output.")
                     .arg(output_->currentText()));
        }
        return;
    }
    output_suspended_ = started.freed_device;
    mode_ = rec_mode::playing;
    stabilize(rec_event::playback_started);
}

// The one way out of recording and playing, reached from the button, the end of a sound, the start
// of another command, Exit and the destructor. The idle test makes repeated calls harmless. The
// mode stays as it was until the end, so boxes and refills on the way still see a recording in
// progress.
void rec_dlg::stop() {
    if (mode_ == rec_mode::idle) {
        return;
    }
    const rec_mode was = mode_;
    if (was == rec_mode::recording) {
        if (const std::optional<captured_recording> recording = capture_.stop()) {
            if (!recording->whole) {
                // "rec.tmp" could not be made, or a write to it failed: what it holds has holes.
                tell(QStringLiteral("The recording could not be written to the disk (is it "
                                    "full, or not writable?), so it was not kept. The message "
                                    "keeps the audio it had."));
            } else {
                // The remembered index may hold another message by now, so the target is looked up
                // again by the identity saved at the start.
                target_ = record_now(target_, target_id_, target_length_);
                if (target_ < 0) {
                    // The message went while it was recorded for (an import, a delete from
                    // outside): the recording becomes a new user message rather than be lost.
                    target_ = session_.new_user_message();
                }
                if (target_ >= 0) {
                    process_recording(*recording);
                    remember_identity(target_);
                } else {
                    tell(QStringLiteral("The message this was recorded for is gone and the "
                                        "table is full, so the recording was not kept. Delete a "
                                        "message, then record again."));
                }
            }
        }
        // Comes after the processing, which reads this file, and runs whether or not the recording
        // was kept.
        remove_file(capture_.recording_path());
        // set_level() holds -60 to the bottom of the scale, -40.
        meter_->set_level(meter_after_recording);
    } else {
        playback_.stop();
    }
    // Returned only after the processing box has closed. Clearing the flag keeps a later stop()
    // from resuming an output that was not suspended.
    if (output_suspended_) {
        give_back_main_output();
        output_suspended_ = false;
    }
    mode_ = rec_mode::idle;
    // Uses the saved mode, since mode_ is already idle by this point.
    stabilize(was == rec_mode::recording ? rec_event::stopped_recording
                                         : rec_event::stopped_playback);
}

// Expects target_ to be a valid index, which stop() checks. Nothing is written to the message
// unless the job reaches the committed state; otherwise the record keeps its audio.
void rec_dlg::process_recording(const captured_recording& recording) {
    program& p = session_.state();
    telephone_processing job(p.store, capture_.recording_path(), recording.histogram);
    {
        // The box works on the job by reference, so it gets the inner scope and is gone before the
        // outcome is read.
        recproc_dlg box(job, events_, this);
        box.run();
    }
    if (job.state() == processing_state::committed) {
        // A cancelled job falls through both branches without a box, as the operator ended it.
        session_.commit_recording(target_, job.result());
    } else if (job.reason() != abandon_reason::cancelled) {
        // A recording given up by the processing itself would otherwise just vanish.
        tell(QStringLiteral("The recording was not kept: %1. The message keeps the audio it had.")
                 .arg(QString::fromLatin1(abandon_text(job.reason()))));
    }
}

// Adds the new message as the last row and selects it before stabilize(), which reads the
// selection.
void rec_dlg::new_user_message() {
    const int index = session_.new_user_message();
    if (index < 0) {
        return; // the table is full
    }
    const mes_blk& entry = session_.state().messages.items[static_cast<std::size_t>(index)];
    add_row(list_->count(), shown(entry.name_text()), index);
    list_->setCurrentRow(list_->count() - 1);
    stabilize(rec_event::message_added);
}

void rec_dlg::delete_message() {
    const int index = selected_index();
    // The index test comes first, so the session is never asked to delete -1. A refused deletion
    // leaves the list as it is.
    if (index < 0 || !session_.delete_message(index)) {
        return;
    }
    // A refill selects the first row, not the neighbour of the deleted one.
    fill_list();
    stabilize(rec_event::message_deleted);
}

void rec_dlg::edit_command() {
    const int index = selected_index();
    if (index < 0) {
        return;
    }
    const int row = list_->currentRow();
    int result = QDialog::Rejected;
    {
        edit_dlg editor(session_, index, this);
        result = editor.exec();
    }
    if (result != QDialog::Accepted) {
        return;
    }
    // takeItem() hands the item to the caller, so it must be deleted here. The row is made anew
    // because its name may have changed, and is selected again because taking it out moves the
    // current row.
    delete list_->takeItem(row);
    const mes_blk& entry = session_.state().messages.items[static_cast<std::size_t>(index)];
    add_row(row, shown(entry.name_text()), index);
    list_->setCurrentRow(row);
}

void rec_dlg::help_command() {
    if (services_.open_help) {
        services_.open_help(this, session_.state().file(help_file_name),
                            help_section_for_context(record_help_context).value());
    }
}

// Stops first, so a recording in progress is processed and kept before the dialog closes. In this
// code the device choices are stored only here; closing the dialog another way leaves the stored
// rows as they were.
void rec_dlg::exit_command() {
    stop();
    session_.set_record_devices(stored_row(*input_), stored_row(*output_));
    accept();
}

} // namespace qorlum::ui
