// Damaged packs: every truncation and every single-byte corruption of a small real pack is
// imported without a fault, never binds an entry to audio that is not whole on disk, and a
// pack that is refused (for the reason the survey gives) changes nothing, not even a byte of
// a file of the installation. No truncation is applied: one that leaves a whole pack of fewer
// sounds lacks sounds the installation does not hold. A pack that leaves out only sounds the
// installation holds imports.
#include "pack_support.h"

#include "import/import_outcome.h"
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

struct damaged_import {
    bool applied = false;
    pack_error error = pack_error::none;
};

// Imports `pack` over an installation that holds one message.
damaged_import import_damaged(const std::filesystem::path& dir, const bytes& pack) {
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
    if (p.import.error == pack_error::sounds_missing) {
        // Well formed, but short of sounds this installation lacks: the survey knows no
        // installation and finds nothing wrong with the bytes.
        EXPECT_FALSE(applied);
        EXPECT_EQ(survey.error, pack_error::none) << pack_error_text(survey.error);
        EXPECT_TRUE(survey.problems.empty());
    } else {
        EXPECT_EQ(survey.error == pack_error::none, applied)
            << "the survey and the import disagree";
        EXPECT_EQ(p.import.error, survey.error) << pack_error_text(p.import.error);
        EXPECT_EQ(survey.problems.empty(), applied);
    }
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
    return {applied, p.import.error};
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
    // A cut that falls just after an item leaves a well-formed pack of fewer sounds (the format
    // lets a pack leave out sounds an installation already holds), refused because this
    // installation does not hold them: the writer's own packs of the first k sounds, found
    // without the reader that the survey and the import share.
    const pack_parts parts = small_real_parts();
    std::vector<std::size_t> whole_sizes;
    for (std::size_t k = 0; k < parts.sounds.size(); ++k) {
        whole_sizes.push_back(build_pack(parts.d, std::span(parts.sounds).first(k))->size());
    }
    for (std::size_t n = 0; n < pack.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        const bool whole =
            std::find(whole_sizes.begin(), whole_sizes.end(), n) != whole_sizes.end();
        // Anywhere else the pack is cut inside its descriptor, a header or a sound. Nothing of
        // any cut is applied.
        const damaged_import got =
            import_damaged(dir.path() / "run", bytes(pack.begin(), pack.begin() + n));
        EXPECT_FALSE(got.applied) << "a truncated pack was applied";
        if (whole) {
            EXPECT_EQ(got.error, pack_error::sounds_missing) << pack_error_text(got.error);
        }
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// A pack may leave out a sound the installation holds under the same identity; a sound held
// only by a user message, or by another table, does not count, since the application would
// not give it to the pack's entry.
struct omission_case {
    const char* name;
    bool names_installed;   // the descriptor also names the installed message 50 (4 samples)
    bool installed_is_user; // the installed message is the shop's own recording
    std::size_t carried;    // of the three sounds, the first this many
    int missing;            // sounds the import found lacking (0: it imports)
};

class pack_omissions : public ::testing::TestWithParam<omission_case> {};

TEST_P(pack_omissions, import_only_when_every_sound_has_audio) {
    const omission_case& oc = GetParam();
    temp_dir dir;
    pack_program prog(dir.path());
    program& p = prog.p;
    install_old_state(p);
    if (oc.installed_is_user) {
        p.messages.items[0].music_link = 0xFD;
        p.own.add(p.messages.items[0]); // recorded by the shop, as binding a recording notes it
    }
    pack_parts parts = small_real_parts();
    if (oc.names_installed) {
        parts.d.messages->messages.push_back(message(50, 4, "Old"));
    }
    const bytes before = encode_state(p);
    write_file(dir.path() / "audpck.qor",
               *build_pack(parts.d, std::span(parts.sounds).first(oc.carried)));
    const bool applied = import_all(p);
    if (oc.missing == 0) {
        ASSERT_TRUE(applied) << refusal_reason(p);
        EXPECT_EQ(p.messages.items[2].name_text(), "Old");
        EXPECT_EQ(p.messages.items[2].slot, 0);
        EXPECT_EQ(read_file(dir.path() / audio_file_name(0)), (bytes{1, 2, 3, 4}));
        EXPECT_GE(p.messages.items[0].slot, 0);
        EXPECT_GE(p.background_music.items[0].slot, 0);
        return;
    }
    EXPECT_FALSE(applied);
    EXPECT_EQ(p.import.error, pack_error::sounds_missing);
    EXPECT_EQ(refusal_reason(p),
              "the pack lacks " + std::to_string(oc.missing) + " of its sounds; fetch it again");
    EXPECT_EQ(encode_state(p), before);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "audpck.qor")) << "kept for another try";
}

INSTANTIATE_TEST_SUITE_P(
    cases, pack_omissions,
    ::testing::Values(omission_case{"installed_sound_left_out", true, false, 3, 0},
                      omission_case{"user_message_is_no_source", true, true, 3, 1},
                      omission_case{"installed_left_out_and_two_more", true, false, 1, 2},
                      omission_case{"linked_and_background_music_counted_once", false, false, 2,
                                    1}),
    [](const auto& info) { return std::string(info.param.name); });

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
