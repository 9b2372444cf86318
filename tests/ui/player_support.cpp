/*
 * Sets up the directory, drives and callbacks that the player's UI tests run on, and writes the
 * state, packs and disks they read. The constructor adjusts a player that its members have already
 * built; write_state then puts messages on disk through a second program, so it has to run before
 * the session starts. The callbacks push onto the fixture's own lists, which the tests read back.
 * Packs and disks carry generated sounds that depend only on the message and sample counts, so a
 * test can make the same content again to compare.
 */
#include "player_support.h"

#include "import/disk_set.h"
#include "install/program_files.h"
#include "library/raw_file.h"
#include "pack/pack_writer.h"
#include "playback/sequencer.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qorlum::test {

player_fixture::player_fixture() {
    // Local times have to come out the same on every machine, since test_now is chosen as 10:00
    // UTC; tzset makes the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    // The drives are the test's own: whatever the machine has in its floppy drives stays out.
    drive_a = dir.path() / "drive-a";
    drive_b = dir.path() / "drive-b";
    std::filesystem::create_directory(drive_a);
    std::filesystem::create_directory(drive_b);
    p.drives.directory = {drive_a, drive_b};
    p.update_clock();
    // The help document is installed beside the state, as the installer leaves it.
    std::filesystem::copy_file(QORLUM_HELP_DOCUMENT, dir.path() / help_file_name);
}

ui::shell_services player_fixture::services() {
    // The callbacks capture this, so the fixture has to outlive every window that holds a copy of
    // these services.
    ui::shell_services s;
    s.inform = [this](QWidget*, const QString& caption, const QString& text) {
        boxes.push_back({caption, text});
    };
    s.confirm = [this](QWidget*, const QString& caption, const QString& text) {
        // Confirmations and plain notices share one list, so a test that counts boxes counts both.
        boxes.push_back({caption, text});
        if (answers.empty()) {
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    };
    s.open_document = [this](const QUrl& document) {
        documents.push_back(document);
        return false;
    };
    s.open_help = [this](QWidget* owner, const std::filesystem::path& document,
                         ui::help_section section) {
        helps.push_back({document, section});
        help.open(owner, document, section);
    };
    return s;
}

void player_fixture::write_state(const std::vector<mes_blk>& messages,
                                 const reminder_block& reminder) {
    program seed(dir.path(), [this] { return now; });
    for (const mes_blk& m : messages) {
        // Messages are appended in order, so on an empty table messages[i] becomes record i, the
        // index tests use later. Capacity is not checked here.
        seed.messages.items[static_cast<std::size_t>(seed.messages.count++)] = m;
        if (m.slot >= 0) {
            // The file gets as many bytes as the record's length says; a slot of -1 means no audio
            // and no file.
            std::vector<std::uint8_t> sound(m.length, 0x10);
            raw_file f = seed.store.create_sound_file(m.slot);
            ASSERT_TRUE(f && f.write_all(sound));
        }
    }
    seed.reminder = reminder;
    ASSERT_TRUE(save_state(seed));
}

mes_blk scheduled_message(const char* name, std::uint8_t importance, std::int16_t slot) {
    mes_blk m;
    // Slot 0 gives id 1000 and slot -1 gives 999. Messages made with the same slot share an id, so
    // a caller that needs them distinct sets its own.
    m.id = static_cast<std::uint32_t>(1000 + slot);
    m.length = 2000;
    m.slot = slot;
    m.importance = importance;
    m.set_name(name);
    return m;
}

sample_pack make_sample_pack(int messages, std::size_t samples) {
    sample_pack pack;
    message_part part;
    for (int i = 0; i < messages; ++i) {
        mes_blk m;
        m.id = static_cast<std::uint32_t>(500 + i);
        m.length = static_cast<std::uint32_t>(samples);
        m.importance = 72;
        m.set_name("Pack message " + std::to_string(i + 1));
        part.messages.push_back(m);
        pack_sound s{m.id, std::vector<std::int8_t>(samples)};
        for (std::size_t k = 0; k < samples; ++k) {
            // Values run from -30 to 30 and repeat after 61 samples: message 0 starts -30, -23,
            // -16 and message 1 starts at -29. The subtraction is unsigned and wraps below zero;
            // the cast to eight bits restores the negative value.
            s.samples[k] =
                static_cast<std::int8_t>((k * 7 + static_cast<std::size_t>(i)) % 61 - 30);
        }
        pack.sounds.push_back(std::move(s));
    }
    set_text(part.pack_info.messages_by, "Lumora Studio");
    set_text(part.pack_info.contact, "call 555 0100");
    set_text(part.pack_info.user, "Corner Bakery");
    pack.parts.messages = std::move(part);
    return pack;
}

void write_pack(const std::filesystem::path& dir, int messages, std::size_t samples) {
    const sample_pack pack = make_sample_pack(messages, samples);
    auto bytes = build_pack(pack.parts, pack.sounds);
    ASSERT_TRUE(bytes.has_value());
    raw_file f = raw_file::create(dir / "audpck.qor");
    ASSERT_TRUE(f && f.write_all(*bytes));
}

void write_disk(const std::filesystem::path& drive, int messages, std::size_t samples) {
    const sample_pack pack = make_sample_pack(messages, samples);
    std::vector<disk_sound> travelling;
    for (const pack_sound& s : pack.sounds) {
        travelling.push_back(disk_sound_of(s));
    }
    // With no cuts, everything has to fit on one disk, which the size check below confirms.
    auto disks = lay_out_disk_set(pack.parts, travelling, plan_by_cuts(travelling, {}));
    ASSERT_TRUE(disks.has_value());
    ASSERT_EQ(disks->size(), 1u);
    for (const disk_file& file : disks->front()) {
        raw_file f = raw_file::create(drive / file.name);
        ASSERT_TRUE(f && f.write_all(file.bytes));
    }
}

void write_disk(const std::filesystem::path& drive, const sample_pack& pack, int disk) {
    std::vector<disk_sound> sounds;
    for (const pack_sound& s : pack.sounds) {
        sounds.push_back(disk_sound_of(s));
    }
    disk_plan plan(2);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const std::size_t size = sounds[i].data.size();
        // Both halves meet at size / 2, so an odd stream of 5 bytes splits into 0 to 2 and 2 to 5
        // with nothing lost or doubled.
        plan[0].push_back({i, 0, size / 2});
        plan[1].push_back({i, size / 2, size});
    }
    const auto disks = lay_out_disk_set(pack.parts, sounds, plan);
    ASSERT_TRUE(disks.has_value());
    // The drive is emptied only once the layout has succeeded, and no file of the previous disk
    // stays beside the new ones.
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(drive);
    for (const disk_file& file : (*disks)[static_cast<std::size_t>(disk)]) {
        raw_file f = raw_file::create(drive / file.name);
        ASSERT_TRUE(f && f.write_all(file.bytes));
    }
}

} // namespace qorlum::test
