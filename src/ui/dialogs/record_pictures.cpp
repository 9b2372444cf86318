/*
 * Draws two dialogs offscreen and returns each as an image with its caption and font, without
 * running either dialog. Each picture builds a program over its own temporary directory, then the
 * window on top of it, and grabs the window before the locals go.
 */
#include "record_pictures.h"

#include "event_host.h"
#include "lev_rect.h"
#include "rec_dlg.h"
#include "recproc_dlg.h"

#include "model/program.h"
#include "recording/telephone_processing.h"
#include "recording/temp_recording.h"
#include "session/player_session.h"
#include "state/state_file.h"

#include <QTemporaryDir>

#include <system_error>

namespace qorlum::ui {

namespace {

// The image, caption and font are returned by value, so they outlive the window.
window_picture picture_of(QWidget& window) {
    return {window.grab().toImage(), window.windowTitle(), window.font()};
}

std::filesystem::path path_of(const QTemporaryDir& dir) {
    return std::filesystem::path(dir.path().toStdString());
}

} // namespace

window_picture record_dialog_picture(const std::filesystem::path& installation,
                                     sound_devices& devices, event_host& events,
                                     std::int8_t level) {
    // Declared first so that it is destroyed last, after the dialog, session and program that work
    // over the directory.
    QTemporaryDir scratch;
    const std::filesystem::path copy = path_of(scratch);
    std::error_code ec;
    // Without a state file (or a temporary directory) the dialog shows an empty installation.
    std::filesystem::copy_file(installation / state_file_name, copy / state_file_name, ec);
    program p(copy);
    player_session session(p, devices, events);
    session.load_read_only();
    rec_dlg dialog(session, events, shell_services{}, nullptr);
    dialog.meter().set_level(level);
    return picture_of(dialog);
}

window_picture processing_box_picture(event_host& events) {
    QTemporaryDir scratch;
    program p(path_of(scratch));
    // Never started: the box is drawn as it stands between two steps.
    telephone_processing job(p.store, p.file(temp_recording_name), level_histogram{});
    // Constructing the box already replaces the status text; `run`, which would start the job, is
    // not called.
    recproc_dlg box(job, events, nullptr);
    return picture_of(box);
}

} // namespace qorlum::ui
