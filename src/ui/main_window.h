// `main_window`: the player's one permanent window, the client of the frame. Its set-up loads
// the state, starts the programme and opens the wave output; from then on its idle step keeps
// the output fed and saves the state when something changed, its timers retry the output and
// check the pack's reminder, and its list shows the messages with the rotation rate of the
// selected one. The commands of its buttons are in main_window_commands.cpp.
#pragma once

#include "dialog_resource.h"
#include "shell_services.h"

#include "event_host.h"
#include "platform/host.h"
#include "platform/sound_device.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QListWidget;
class QPushButton;
class QRadioButton;
class QLabel;

namespace qorlum {
struct program;
class wsc;
struct mes_blk;
} // namespace qorlum

namespace qorlum::ui {

inline constexpr int output_retry_timer = 1;
inline constexpr int reminder_timer = 2;
inline constexpr int output_retry_ms = 5000;
inline constexpr int reminder_check_ms = 25000;

class main_window : public QDialog, public notice_sink, public timer_sink {
    Q_OBJECT
public:
    main_window(program& p, wsc& output, event_host& events, shell_services services,
                QWidget* parent = nullptr);
    ~main_window() override;

    // Called once the window and its controls exist (the frame's set-up runs it).
    void SetupWindow();
    // Every idle pass: the output's idle refill, then the save when the state is dirty.
    bool IdleAction();

    void refresh_main_window();
    void show_selected_rate();
    void minimize_main_frame();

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

    void notice(const wave_notice& n) override;
    void timer(int id) override;

    bool state_dirty() const { return state_dirty_; }
    const dialog_controls& controls() const { return controls_; }

protected:
    // Escape: the player is put out of the way, never ended.
    void reject() override { exit_command(); }
    void closeEvent(QCloseEvent* e) override;

private:
    mes_blk* selected_entry();
    void retry_output();
    void check_reminder();
    void import_initial_pack();
    void open_help();

    program& p_;
    wsc& output_;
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
    bool state_dirty_ = false;
    idle_hook_handle idle_hook_;
};

} // namespace qorlum::ui
