// `rec_dlg`: the record dialog "Record User Message". It lists the user messages, records one
// through a sound input, plays a stored one back on an output of its own, and makes, deletes,
// names and schedules user messages, all through the player session while the programme plays
// on. A stopped recording is levelled for the telephone under the modal processing box and, when
// it is kept, becomes the audio of the message it was started for.
//
// It holds the capture and the play-back and is in one mode at a time (idle, recording or
// playing); `stop` ends either and is run by every way out: the Stop button, the end of a
// sound, Record or Play pressed while busy, Exit, Escape, the close box and destruction. When a
// device will not open, the session's own output is suspended for one more try and resumed
// after the stop. Exit keeps the two device rows in the settings.
//
// What the user would otherwise not notice is said in a box: a device that will not open even
// then, and a recording that was not kept (not writable, no speech, too short, no free slot),
// with the reason. A Cancel in the processing box is the user's own and is not told.
#pragma once

#include "dialog_resource.h"
#include "message_playback.h"
#include "rec_dlg_enabling.h"
#include "shell_services.h"

#include "recording/capture.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace qorlum {
class event_host;
class player_session;
} // namespace qorlum

namespace qorlum::ui {

class lev_rect;

class rec_dlg : public QDialog {
    Q_OBJECT
public:
    rec_dlg(player_session& session, event_host& events, shell_services services, QWidget* parent);
    // Runs `stop`: a recording still running is processed as the Stop button would.
    ~rec_dlg() override;

    // Commands.
    void record_command();
    void play_command();
    void stop();
    void new_user_message();
    void delete_message();
    void edit_command();
    void help_command();
    void exit_command();

    // The message table changed behind the dialog (a request on the control socket: an import,
    // an edit, a message sent by the tool): the list is shown afresh, the selected message kept
    // selected while it is there.
    void tables_changed();

    rec_mode mode() const { return mode_; }
    const dialog_controls& controls() const { return controls_; }
    lev_rect& meter() { return *meter_; }

protected:
    // Escape and the close box leave as Exit does.
    void reject() override { exit_command(); }

private:
    void setup_window();
    // The list's rows from the message table, row 0 selected.
    void fill_list();
    void add_row(int row, const QString& name, int index);
    // The message-table index of the selected row, -1 when none is selected. A row whose message
    // has gone from the table (changed from outside) is said in a box, and the list is filled
    // afresh.
    int selected_index();
    // Where the record a row (or the recording) was made for is now: its index, found again by
    // its identity when the table moved under it, or -1 when it has gone.
    int record_now(int index, std::uint32_t id, std::uint32_t length) const;
    // The rows of record `index` take the identity the record has now.
    void remember_identity(int index);
    // The one place that enables the buttons, after `e`.
    void stabilize(rec_event e);
    // Levels the finished recording and binds it to `target_` when it is kept.
    void process_recording(const captured_recording& recording);
    void free_main_output();
    void give_back_main_output();
    void tell(const QString& text);

    player_session& session_;
    event_host& events_;
    shell_services services_;
    dialog_controls controls_;
    QListWidget* list_;
    QComboBox* input_;
    QComboBox* output_;
    QPushButton* record_;
    QPushButton* play_;
    QPushButton* stop_;
    QPushButton* delete_;
    QPushButton* edit_;
    lev_rect* meter_;

    rec_mode mode_ = rec_mode::idle;
    rec_enabling enabling_;
    capture capture_;
    message_playback playback_;
    int target_ = -1;
    std::uint32_t target_id_ = 0; // the identity of the record the recording is for
    std::uint32_t target_length_ = 0;
    bool output_suspended_ = false;
};

} // namespace qorlum::ui
