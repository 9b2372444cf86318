// The main window's status in the panel: the tray icon with its tooltip and menu where the
// desktop has a tray, else the frame's title and icon on its panel entry. Both follow the
// programme from the idle pass, and are rebuilt only when what they show has changed.
#include "main_window.h"
#include "player_tray.h"
#include "ui_resources.h"

#include "model/program.h"
#include "runtime/player_runtime.h"
#include "session/now_playing.h"
#include "session/player_session.h"

namespace qorlum::ui {

namespace {

const QString frame_title = QStringLiteral("On Hold Messages");

// What the channel the player follows has to say (its follower puts it in the control status):
// a pack that waits for its go-live time, a check that fails. Empty when neither.
std::string channel_notice(player_runtime* player) {
    control_service* control = player != nullptr ? player->control() : nullptr;
    if (control == nullptr) {
        return {};
    }
    const nlohmann::json sub = control->status().value("subscription", nlohmann::json());
    if (!sub.is_object()) {
        return {};
    }
    std::string line;
    if (const nlohmann::json w = sub.value("waiting", nlohmann::json()); w.is_object()) {
        line = "New messages (sequence " + std::to_string(w.value("sequence", 0)) +
               ") wait for their go-live time";
    }
    if (const nlohmann::json e = sub.value("last_error", nlohmann::json()); e.is_string()) {
        line += (line.empty() ? "" : "\n") + std::string("Channel check failing: ") +
                e.get<std::string>();
    }
    return line;
}

} // namespace

void main_window::start_status() {
    tray_commands commands;
    commands.show = [this] { show_main_frame(); };
    commands.load = [this] { load_command(); };
    commands.help = [this] { help_command(); };
    // As the frame's close box: the frame asks "Confirm Close" before the program ends.
    commands.close = [this] { window()->close(); };
    tray_ = std::make_unique<player_tray>(std::move(commands));
    refresh_status(true);
}

void main_window::show_main_frame() {
    QWidget* frame = window();
    frame->showNormal();
    frame->raise();
    frame->activateWindow();
}

void main_window::refresh_status(bool force) {
    if (!tray_) {
        return;
    }
    const program& p = session_.state();
    player_trouble trouble;
    trouble.output_retrying = session_.output_retrying();
    trouble.output_lost = session_.output_lost();
    trouble.save_failing = session_.save_waiting();
    trouble.pack_out_of_date = pack_out_of_date(p, reminded_due_);
    trouble.log_failing = !session_.plays().health().writing;

    const status_key key{
        p.clock.now,
        static_cast<std::uint8_t>(p.sequencer.state),
        p.scheduler.current_message,
        p.voice.slot,
        p.voice.file && p.voice.remaining > 0,
        static_cast<bool>(p.music.file),
        static_cast<std::uint8_t>((trouble.output_retrying ? 1 : 0) |
                                  (trouble.save_failing ? 2 : 0) |
                                  (trouble.pack_out_of_date ? 4 : 0) |
                                  (trouble.output_lost ? 8 : 0) | (trouble.log_failing ? 16 : 0)),
    };
    if (!force && shown_status_ == key) {
        return;
    }
    shown_status_ = key;

    const now_playing playing = now_playing_of(p);
    const bool trouble_changed = force || trouble.any() != tray_->showing_trouble();
    const std::string notice = channel_notice(player_);
    tray_->show_status(QString::fromLatin1(status_text(playing, trouble)) +
                           (notice.empty() ? QString() : "\n" + QString::fromUtf8(notice)),
                       trouble.any());
    if (tray_->in_panel()) {
        return;
    }
    // No tray: the frame's panel entry carries the status in brief.
    QWidget* frame = window();
    const std::string brief = brief_status(playing);
    frame->setWindowTitle(brief.empty()
                              ? frame_title
                              : frame_title + QStringLiteral(" - ") + QString::fromLatin1(brief));
    if (trouble_changed) {
        frame->setWindowIcon(trouble.any() ? trouble_icon() : application_icon());
    }
}

} // namespace qorlum::ui
