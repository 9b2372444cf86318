// `main_window`: the player's one permanent window, the client of the frame. It shows the
// programme of the player (runtime/player_runtime.h): its set-up starts the player, whose idle
// order feeds the output, saves and answers the tools, with the window's status as its last
// step; its list shows the messages with the rotation rate of the selected one, and it shows
// the pack's reminder when the session says it is due. The commands of its
// buttons are in main_window_commands.cpp; every change they make goes through the session.
// It keeps the player's status in the panel (main_window_status.cpp): the tray where the desktop
// has one, else the frame's title and icon.
#pragma once

#include "dialog_resource.h"
#include "playback/rotation_rate.h"
#include "shell_services.h"

#include "event_host.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QListWidget;
class QPushButton;
class QRadioButton;
class QLabel;

namespace qorlum {
class player_runtime;
class player_session;
struct mes_blk;
} // namespace qorlum

namespace qorlum::ui {

class player_tray;

class main_window : public QDialog {
    Q_OBJECT
public:
    main_window(player_runtime& player, event_host& events, shell_services services,
                QWidget* parent = nullptr);
    // A window over a session that nobody plays, for a picture of it: it shows the state, and
    // its set-up and idle step start and feed nothing.
    main_window(player_session& session, event_host& events, shell_services services,
                QWidget* parent = nullptr);
    ~main_window() override;

    // Called once the window and its controls exist (the frame's set-up runs it).
    void setup_window();
    // The player's idle order once (the refill, the save, the control socket), then the status.
    bool idle_action();

    void refresh_main_window();
    void show_selected_rate();
signals:
    // The tables changed behind the windows (a request on the control socket).
    void tables_changed_outside();

public:
    void minimize_main_frame();
    // Brings the frame back from the panel or the tray.
    void show_main_frame();
    // Shows what plays now in the tray or the title when it has changed since the last time
    // (a second passed, the sequencer moved on, a trouble came or went); always with `force`.
    void refresh_status(bool force = false);

    // Commands.
    void exit_command();
    void list_selection();
    void rate_inactive_command();
    void rate_normal_command();
    void rate_high_command();
    void edit_command();
    void load_command();
    void settings_command();
    void record_command();
    void help_command();

    const dialog_controls& controls() const { return controls_; }
    // Nothing until the set-up has started the programme.
    player_tray* tray() { return tray_.get(); }

protected:
    // Escape: the player is put out of the way, never ended.
    void reject() override { exit_command(); }
    void closeEvent(QCloseEvent* e) override;

private:
    // The rows' names from the row map, with `selected_row` selected (-1: none).
    void fill_message_list(int selected_row);
    // The table index of the selected message, -1 when none is selected.
    int selected_index() const;
    const mes_blk* selected_entry() const;
    void rate_command(rotation_rate r);
    void import_initial_pack();
    void open_help();
    void start_status();

    player_runtime* player_; // nothing for a picture
    player_session& session_;
    event_host& events_;
    shell_services services_;
    dialog_controls controls_;

    QPushButton* edit_button_;
    QRadioButton* rate_inactive_;
    QRadioButton* rate_normal_;
    QRadioButton* rate_high_;
    QLabel* status_line_1_;
    QLabel* status_line_2_;
    QListWidget* message_list_;
    std::array<std::uint8_t, 127> row_map_{};
    std::int8_t row_count_ = 0;

    // What the status last showed was taken from; a new text is built only when it changes.
    struct status_key {
        std::int32_t now = 0;
        std::uint8_t phase = 0;
        std::int8_t pending = 0;
        std::int16_t voice_slot = -1;
        bool speaking = false;
        bool music = false;
        std::uint8_t trouble = 0;
        friend bool operator==(const status_key&, const status_key&) = default;
    };
    std::optional<status_key> shown_status_;
    // The reminder's due time as it stood right after the reminder was shown this run.
    std::optional<std::int32_t> reminded_due_;
    std::unique_ptr<player_tray> tray_;
};

} // namespace qorlum::ui
