// A player's windows over a fresh installation directory: the event host, virtual sound
// devices, the player over them (a program whose clock the test sets and its session), and
// message boxes and a help handler that record what they were asked and answer as the test says.
#pragma once

#include "event_host.h"
#include "help_window.h"
#include "shell_services.h"
#include "temp_dir.h"

#include "model/program.h"
#include "pack/descriptor.h"
#include "pack/pack_writer.h"
#include "runtime/player_runtime.h"
#include "session/player_session.h"
#include "virtual_device.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

namespace qorlum::test {

// A Wednesday, 10:00 UTC.
inline constexpr std::int32_t test_now = 1'700'042'400;

struct shown_box {
    QString caption;
    QString text;
};

struct help_request {
    std::filesystem::path document;
    ui::help_section section;
};

struct player_fixture {
    player_fixture();

    temp_dir dir;
    std::int32_t now = test_now;
    event_host events;
    virtual_devices devices{events};
    player_runtime player{events, devices, dir.path(), [this] { return now; }};
    program& p = player.state();
    player_session& session = player.session();
    std::vector<shown_box> boxes;
    std::deque<bool> answers;    // the confirmations' answers, in order; none left means No
    std::vector<QUrl> documents; // handed to the desktop's handler, which takes none
    std::vector<help_request> helps;
    // The real help window, opened by every Help the test asks for after the recorded ones.
    ui::help_desk help{[this](QWidget*, const QString& caption, const QString& text) {
                           boxes.push_back({caption, text});
                       },
                       [this](const QUrl& document) {
                           documents.push_back(document);
                           return false;
                       }};
    std::filesystem::path drive_a, drive_b; // empty drives until a test inserts a disk

    ui::shell_services services();
    // Writes a state file holding `messages` (each with a small sound of its own).
    void write_state(const std::vector<mes_blk>& messages, const reminder_block& reminder = {});
};

// A message with audio in `slot`, eligible all day every day, with no weight bonus.
mes_blk scheduled_message(const char* name, std::uint8_t importance, std::int16_t slot);

// A message pack of `messages` sounds of `samples` samples each.
struct sample_pack {
    descriptor parts;
    std::vector<pack_sound> sounds;
};
sample_pack make_sample_pack(int messages, std::size_t samples);

// That pack as the file "audpck.qor" in `dir`.
void write_pack(const std::filesystem::path& dir, int messages, std::size_t samples);
// Disk 0 or 1 of that pack as a set of two disks, every sound cut in the middle of its stream,
// in place of whatever the drive's directory held.
void write_disk(const std::filesystem::path& drive, const sample_pack& pack, int disk);
// The same pack as one disk: its files written into the drive directory `drive`.
void write_disk(const std::filesystem::path& drive, int messages, std::size_t samples);

} // namespace qorlum::test
