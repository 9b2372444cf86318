// Damaged packs: every truncation and every single-byte corruption of a small real pack is
// imported without a fault, never binds an entry to audio that is not whole on disk, and a
// pack that is refused (for the reason the survey gives) changes nothing, not even a byte of
// a file of the installation. A truncation is applied only where it leaves a whole pack of
// fewer sounds.
#include "pack_support.h"

#include "import/pack_import.h"
#include "pack/pack_survey.h"
#include "pack/pack_writer.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

namespace qorlum::test {
namespace {

struct pack_parts {
    descriptor d;
    std::vector<pack_sound> sounds;
};

// Two messages of real speech, a linked and a background music piece, texts and a reminder.
pack_parts small_real_parts() {
    const auto speech = speech_samples();
    const std::vector<std::int8_t> hello(speech.begin() + 1500, speech.begin() + 2700);
    const std::vector<std::int8_t> thanks(speech.begin() + 5000, speech.begin() + 5400);
    std::vector<std::int8_t> tune(700);
    for (std::size_t i = 0; i < tune.size(); ++i) {
        tune[i] = static_cast<std::int8_t>((i * 5) % 90 - 45);
    }
    descriptor d;
    d.messages.emplace();
    d.messages->messages = {message(1, hello.size(), "Hello"), message(2, thanks.size(), "Thanks")};
    d.messages->messages[1].music_link = 0;
    d.messages->messages[1].commence = 1700000000;
    d.messages->messages[1].from_minute = 480;
    d.messages->linked_music = {music(3, tune.size())};
    set_text(d.messages->pack_info.messages_by, "Studio");
    set_text(d.messages->pack_info.note, "Spring");
    d.messages->reminder.reminder_due = 1700000000;
    d.messages->reminder.reminder_interval = 86400;
    set_text(d.messages->reminder.reminder_text, "New messages are due");
    d.music.emplace();
    d.music->background_music = {music(3, tune.size())};
    return {d, {{1, hello}, {2, thanks}, {3, tune}}};
}

bytes small_real_pack() {
    const pack_parts parts = small_real_parts();
    return *build_pack(parts.d, parts.sounds);
}

// An installation that already holds one message with its audio.
void install_old_state(program& p) {
    mes_blk old = message(50, 4, "Old");
    old.slot = 0;
    p.messages.items[0] = old;
    p.messages.count = 1;
    write_file(p.file(audio_file_name(0)), bytes{1, 2, 3, 4});
    p.store.mark_in_use(0);
}

template <class T> void expect_whole_audio(const program& p, const blklist<T>& table) {
    for (const T& e : table.entries()) {
        if (e.slot < 0) {
            continue;
        }
        ASSERT_TRUE(valid_slot(e.slot));
        EXPECT_TRUE(p.store.flags(e.slot) & slot_in_use);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::file_size(p.file(audio_file_name(e.slot)), ec), e.length);
    }
}

// Imports `pack` over an installation that holds one message; true when it was applied.
bool import_damaged(const std::filesystem::path& dir, const bytes& pack) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pack_program prog(dir);
    program& p = prog.p;
    install_old_state(p);
    const bytes before = encode_state(p);
    const auto flags = p.store.flag_table();
    write_file(dir / "audpck.qor", pack);
    const auto files = files_in(dir);
    const pack_survey survey = survey_pack(pack); // what pack inspect reports
    const bool applied = import_all(p);
    EXPECT_EQ(survey.error == pack_error::none, applied) << "the survey and the import disagree";
    EXPECT_EQ(p.import.error, survey.error) << pack_error_text(p.import.error);
    EXPECT_EQ(survey.problems.empty(), applied);
    if (!applied) {
        EXPECT_EQ(encode_state(p), before);
        EXPECT_EQ(p.store.flag_table(), flags);
        EXPECT_EQ(files_in(dir), files) << "a refused pack leaves every file as it was";
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "audpck.qor"));
    }
    EXPECT_FALSE(p.import.input.is_open());
    EXPECT_FALSE(p.import.output.is_open());
    expect_whole_audio(p, p.messages);
    expect_whole_audio(p, p.background_music);
    expect_whole_audio(p, p.linked_music);
    return applied;
}

TEST(pack_damage, the_undamaged_pack_imports_every_sound) {
    temp_dir dir;
    pack_program prog(dir.path());
    write_file(dir.path() / "audpck.qor", small_real_pack());
    ASSERT_TRUE(import_all(prog.p));
    const pack_survey survey = survey_pack(small_real_pack());
    EXPECT_TRUE(survey.problems.empty());
    ASSERT_EQ(survey.items.size(), 3u);
    for (const surveyed_item& item : survey.items) {
        EXPECT_TRUE(item.checksum_ok) << item.header.id;
    }
    EXPECT_GE(prog.p.messages.items[0].slot, 0);
    EXPECT_GE(prog.p.messages.items[1].slot, 0);
    EXPECT_GE(prog.p.background_music.items[0].slot, 0);
}

TEST(pack_damage, every_truncation) {
    temp_dir dir;
    const bytes pack = small_real_pack();
    // A cut that falls just after an item leaves a whole pack of fewer sounds, which the format
    // allows (a pack need not carry the sounds an installation already holds): the writer's own
    // packs of the first k sounds, found without the reader that the survey and the import share.
    const pack_parts parts = small_real_parts();
    std::vector<std::size_t> whole_sizes;
    for (std::size_t k = 0; k < parts.sounds.size(); ++k) {
        whole_sizes.push_back(build_pack(parts.d, std::span(parts.sounds).first(k))->size());
    }
    for (std::size_t n = 0; n < pack.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        const bool whole =
            std::find(whole_sizes.begin(), whole_sizes.end(), n) != whole_sizes.end();
        // Anywhere else the pack is cut inside its descriptor, a header or a sound, and nothing
        // of it is applied.
        EXPECT_EQ(import_damaged(dir.path() / "run", bytes(pack.begin(), pack.begin() + n)), whole)
            << (whole ? "a whole pack of fewer sounds was refused"
                      : "a truncated pack was applied");
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(pack_damage, every_single_byte_corruption) {
    temp_dir dir;
    const bytes pack = small_real_pack();
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        for (std::size_t i = 0; i < pack.size(); ++i) {
            SCOPED_TRACE("byte " + std::to_string(i) + " xor " + std::to_string(mask));
            bytes damaged = pack;
            damaged[i] ^= mask;
            import_damaged(dir.path() / "run", damaged);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace qorlum::test
