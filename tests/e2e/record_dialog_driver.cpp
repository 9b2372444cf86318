// The record dialog driven through its buttons on the real sound devices, for
// tests/e2e/record_dialog.sh: record_dialog_driver DIR FEED FIFO CAPTURED.
//
// It starts a player session on the installation DIR (the programme plays on, as under the main
// window), opens the record dialog offscreen, presses Record, writes the raw samples of FEED
// (16-bit mono at 11025) into FIFO, the sound server's capture source, at twice their pace, waits
// until the dialog has captured every whole buffer of them, presses Stop, and once the processing
// has run presses Exit. CAPTURED receives a copy of "rec.tmp" as the processing box opens: the
// filtered samples the dialog actually captured, from which the script recovers what the input gave
// it. Exit status 0 when the dialog went through all of it, 1 with a line on stderr when it did
// not.
#include "event_host.h"
#include "rec_dlg.h"
#include "record_dialog_resource.h"
#include "recproc_dlg.h"
#include "ui_resources.h"

#include "model/program.h"
#include "recording/capture_path.h"
#include "recording/temp_recording.h"
#include "session/player_session.h"
#include "sound_registry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace qorlum;

int failed(const std::string& what) {
    std::cerr << "record_dialog_driver: " << what << "\n";
    return 1;
}

// Copies "rec.tmp" when the processing box shows, before its first step can run.
class processing_watch final : public QObject {
public:
    processing_watch(std::filesystem::path from, std::filesystem::path to)
        : from_(std::move(from)), to_(std::move(to)) {}
    bool copied = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<ui::recproc_dlg*>(watched) != nullptr) {
            std::error_code ec;
            copied = std::filesystem::copy_file(
                from_, to_, std::filesystem::copy_options::overwrite_existing, ec);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::filesystem::path from_, to_;
};

bool wait_for(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return failed("usage: record_dialog_driver DIR FEED FIFO CAPTURED");
    }
    const std::filesystem::path dir = argv[1];
    std::ifstream feed_in(argv[2], std::ios::binary);
    const std::vector<char> feed{std::istreambuf_iterator<char>(feed_in), {}};
    const std::string fifo = argv[3];
    const std::filesystem::path captured = argv[4];

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::init_resources();
    event_host events;
    program p(dir);
    sound_opened sound = open_sound(events, {});
    if (!sound.devices) {
        return failed(sound.refusal);
    }
    player_session session(p, *sound.devices, events);
    if (const session_start s = session.start(); !s.started()) {
        return failed(s.refusal);
    }
    idle_hook_handle playing = events.add_idle_hook([&] { return session.idle(); });

    std::vector<std::string> told;
    ui::shell_services services;
    services.inform = [&](QWidget*, const QString&, const QString& text) {
        told.push_back(text.toStdString());
    };
    const std::filesystem::path recording = p.file(temp_recording_name);
    processing_watch watch(recording, captured);
    app.installEventFilter(&watch);

    ui::rec_dlg dialog(session, events, services, nullptr);
    dialog.show();
    const auto press = [&](int id) { dialog.controls().control_as<QPushButton>(id)->click(); };
    press(ui::record_id::record);
    if (dialog.mode() != ui::rec_mode::recording) {
        return failed("Record did not start: " + (told.empty() ? std::string() : told.back()));
    }
    // Fed at about twice the speed of speech, a buffer at a time: a sound server whose client
    // falls behind drops what it cannot hold, and a loaded machine must not lose samples here.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        for (std::size_t at = 0; at < feed.size() && out; at += capture_buffer_bytes) {
            const std::size_t n = std::min<std::size_t>(capture_buffer_bytes, feed.size() - at);
            out.write(feed.data() + at, static_cast<std::streamsize>(n));
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(90));
        }
    });
    const std::uintmax_t whole =
        feed.size() / capture_buffer_bytes * static_cast<std::uintmax_t>(capture_buffer_bytes);
    const bool all_in = wait_for(
        [&] {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(recording, ec);
            return !ec && size >= whole;
        },
        120);
    writer.join();
    if (!all_in) {
        return failed("the dialog did not capture the fed samples within 2 minutes");
    }
    press(ui::record_id::stop);
    if (dialog.mode() != ui::rec_mode::idle || !watch.copied) {
        return failed("Stop did not process the recording");
    }
    press(ui::record_id::exit);
    if (!told.empty()) {
        return failed("the dialog said: " + told.back());
    }
    if (dialog.isVisible() || dialog.result() != QDialog::Accepted) {
        return failed("Exit did not close the dialog");
    }
    return session.flush() ? 0 : failed("the state could not be saved");
}
