// User messages: the contents of a new one, which record it takes, the dialog's list, delete,
// and a recording bound to a message, with the store's deferral of the audio given up (a player
// holding it, the saved state naming it).
#include "recording/user_messages.h"

#include "library_support.h"
#include "model/program.h"
#include "playback/players.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorlum {
namespace {

using test::temp_dir;

constexpr std::int32_t now = 1700000000;

// A slot of -1 makes a message without audio. The link of -1 marks it as a pack message, unlike
// the 0xFD and 0xFC that user messages carry.
mes_blk pack_message(int n, int slot) {
    mes_blk r = test::sample_message(n);
    r.slot = static_cast<std::int16_t>(slot);
    r.music_link = -1;
    return r;
}

// Appends at index count and then raises count. Nothing checks the capacity, so callers must add
// no more records than the table holds.
void add(message_table& t, const mes_blk& r) {
    t.items[static_cast<std::size_t>(t.count++)] = r;
}

TEST(new_user_message_test, contents_of_a_new_record) {
    mes_blk r = test::sample_message(3);
    // Every byte of the name is preset, so the checks below can tell the bytes written from those
    // left alone.
    std::memset(r.name.data(), 'x', r.name.size());
    fill_new_user_message(r, now);
    EXPECT_EQ(r.id, static_cast<std::uint32_t>(now));
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(r.commence, now);
    // 1209600 seconds are 14 days of 86400, so a new message runs for two weeks from its creation.
    EXPECT_EQ(r.expiry, now + 1209600);
    EXPECT_EQ(r.from_minute, 0);
    // 1440 is 24 x 60, the end of the day in minutes; with a start of 0 the message may play all
    // day.
    EXPECT_EQ(r.to_minute, 1440);
    EXPECT_EQ(r.from_day, -56);
    EXPECT_EQ(r.to_day, 428);
    // Seven bits set, one for each weekday.
    EXPECT_EQ(r.weekdays, 0x7F);
    EXPECT_EQ(r.override, follow_schedule);
    EXPECT_EQ(r.slot, -1);
    EXPECT_EQ(r.name_text(), "User Message");
    // 13 bytes are written; the 17 after them keep what they held.
    EXPECT_EQ(r.name[12], '\0');
    for (std::size_t i = 13; i < r.name.size(); ++i) {
        EXPECT_EQ(r.name[i], 'x') << i;
    }
    // music_link is a signed byte, so 0xFD reads as -3 there; the cast compares the bit pattern
    // instead.
    EXPECT_EQ(static_cast<std::uint8_t>(r.music_link), 0xFD);
    EXPECT_EQ(r.importance, 85);
    EXPECT_EQ(r.wait_count, 1);
}

struct placement_case {
    const char* name;
    std::vector<int> slots; // the table's records, by slot
    int expected;           // index taken, -1 none
    int count_after;
};

class new_user_message_place : public testing::TestWithParam<placement_case> {};

TEST_P(new_user_message_place, lowest_free_record_or_a_new_last_one) {
    const auto& c = GetParam();
    message_table t(message_capacity);
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        add(t, pack_message(static_cast<int>(i), c.slots[i]));
    }
    // A copy of the records from before the call. The loop below skips only the index taken, so
    // for a full table, where that is -1, all 48 records are compared.
    const auto before = t.items;
    EXPECT_EQ(new_user_message(t, now), c.expected);
    EXPECT_EQ(t.count, c.count_after);
    for (int i = 0; i < t.count; ++i) {
        if (i != c.expected) {
            EXPECT_EQ(t.items[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)])
                << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, new_user_message_place,
    testing::Values(placement_case{"empty_table", {}, 0, 1},
                    placement_case{"appended", {0, 1, 2}, 3, 4},
                    // A pack message whose audio was never stored is taken over.
                    placement_case{"pack_message_without_audio", {0, -1, 2, -1}, 1, 4},
                    placement_case{"full", std::vector<int>(48, 5), -1, 48},
                    placement_case{"full_with_a_free_record",
                                   [] {
                                       // The only free record is the very last one, index 47: the
                                       // search has to reach the end of a full table before it
                                       // gives up, and the count stays at 48.
                                       std::vector<int> s(48, 5);
                                       s[47] = -1;
                                       return s;
                                   }(),
                                   47, 48}),
    [](const auto& info) { return std::string(info.param.name); });

// A new message has slot -1 until a recording is bound to it, so the second call finds record 1
// still free and fills it again, with the later time, instead of appending a third.
TEST(new_user_message_test, twice_without_recording_reuses_the_first) {
    message_table t(message_capacity);
    add(t, pack_message(0, 4));
    EXPECT_EQ(new_user_message(t, now), 1);
    EXPECT_EQ(new_user_message(t, now + 60), 1);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.items[1].commence, now + 60);
}

// One record is changed step by step and copied into the table after each change. Only the entries
// at 1 and 2 have both audio and a user link; the pack message at 0, the one without audio at 3
// and the 0xFE link at 4 are left out.
TEST(user_message_rows_test, user_messages_with_audio_in_table_order) {
    message_table t(message_capacity);
    mes_blk r = pack_message(0, 0);
    add(t, r); // a pack message
    r.music_link = static_cast<std::int8_t>(0xFD);
    r.set_name("first");
    add(t, r);
    r.music_link = static_cast<std::int8_t>(0xFC);
    r.set_name("second");
    add(t, r);
    r.slot = -1;
    r.set_name("no audio");
    add(t, r);
    r.slot = 9;
    r.music_link = static_cast<std::int8_t>(0xFE);
    r.set_name("stops the music");
    add(t, r);
    const auto rows = user_message_rows(t);
    ASSERT_EQ(rows.size(), 2u);
    // The index is the position in the table, not in the list, so the first row has 1 because the
    // pack message takes 0.
    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[0].name, "first");
    EXPECT_EQ(rows[1].index, 2);
    EXPECT_EQ(rows[1].name, "second");
}

// An installation with one user message on slot 0 and a recording waiting in slot 1.
struct recorded_fixture {
    // dir must stay declared before p: members are built in this order and destroyed in reverse,
    // so the directory exists before the program opens it and outlives it.
    temp_dir dir;
    program p{dir.path(), [] { return now; }};
    int index = -1;

    recorded_fixture() {
        p.update_clock();
        index = new_user_message(p.messages, now);
        mes_blk& r = p.messages.items[static_cast<std::size_t>(index)];
        r.set_name("Closed at Christmas");
        r.slot = 0;
        r.length = 30000;
        // 0x3E differs from the 0x7F of a new message, so a schedule reset by a re-recording would
        // show in the comparison.
        r.weekdays = 0x3E;
        test::write_bytes(p.store.path_of(0), std::vector<std::uint8_t>(30000, 1));
        p.store.mark_in_use(0);
        // The waiting recording: a file in a slot marked as used, with no record naming it yet.
        // Its length of 23040 differs from the 30000 of slot 0, so the two can't be confused.
        test::write_bytes(p.store.path_of(1), std::vector<std::uint8_t>(23040, 2));
        p.store.mark_in_use(1);
    }
    const mes_blk& entry() const { return p.messages.items[static_cast<std::size_t>(index)]; }
    // Asks the file system rather than the store's flags, so it also sees what another program on
    // the same directory has done.
    bool file(int slot) const { return std::filesystem::exists(p.store.path_of(slot)); }
};

TEST(bind_recording_test, re_recording_keeps_name_and_schedule) {
    recorded_fixture f;
    mes_blk expected = f.entry();
    // The braces hold the slot and the length of the new recording; these are the only two fields
    // of the record that may change.
    ASSERT_TRUE(bind_recording(f.p, f.index, {1, 23040}));
    expected.slot = 1;
    expected.length = 23040;
    EXPECT_EQ(f.entry(), expected);
    EXPECT_FALSE(f.file(0)); // nothing else held the old audio
    EXPECT_EQ(f.p.store.flags(0), 0);
    EXPECT_TRUE(f.file(1));
}

TEST(bind_recording_test, old_audio_open_in_the_main_player_goes_when_it_closes) {
    recorded_fixture f;
    voice_start(f.p, f.entry());
    ASSERT_TRUE(f.p.voice.file.is_open());
    ASSERT_TRUE(bind_recording(f.p, f.index, {1, 23040}));
    EXPECT_TRUE(f.file(0)); // the player is still reading it
    // Closing the player ends the last hold on slot 0. The state was never saved in this test, so
    // no state file keeps the audio back.
    close_players(f.p);
    EXPECT_FALSE(f.file(0));
    EXPECT_TRUE(f.file(1));
}

TEST(bind_recording_test, old_audio_stays_until_a_state_without_it_is_saved) {
    recorded_fixture f;
    // From here the state file names slot 0, which is what holds the old audio back after the
    // binding.
    ASSERT_TRUE(save_state(f.p));
    program p(f.dir.path(), [] { return now; });
    load_state(p); // the waiting recording is nobody's yet: the load's reclaim drops it
    test::write_bytes(p.store.path_of(1), std::vector<std::uint8_t>(23040, 2));
    p.store.mark_in_use(1);
    // The index found by the fixture is still valid, since the loaded table keeps its records in
    // place.
    ASSERT_TRUE(bind_recording(p, f.index, {1, 23040}));
    // The file on disk still names slot 0: a crash now must leave it playable.
    EXPECT_TRUE(f.file(0));
    ASSERT_TRUE(save_state(p));
    EXPECT_FALSE(f.file(0));
    EXPECT_TRUE(f.file(1));
}

TEST(bind_recording_test, an_index_outside_the_table_gives_the_recording_up) {
    recorded_fixture f;
    const mes_blk before = f.entry();
    // count is the first index past the end. The call fails but still takes charge of the
    // recording, whose file is gone afterwards, so the caller has nothing to clean up.
    EXPECT_FALSE(bind_recording(f.p, f.p.messages.count, {1, 23040}));
    EXPECT_FALSE(bind_recording(f.p, -1, {1, 23040}));
    EXPECT_EQ(f.entry(), before);
    EXPECT_TRUE(f.file(0));
    EXPECT_FALSE(f.file(1));
}

// Deleting doesn't remove the record or move those after it: it sets the slot to -1 and leaves the
// name. The list then skips the record, and the next new message takes it over at the same index.
TEST(delete_message_test, releases_the_audio_and_frees_the_record) {
    recorded_fixture f;
    voice_start(f.p, f.entry());
    ASSERT_TRUE(delete_message(f.p, f.index));
    EXPECT_EQ(f.entry().slot, -1);
    EXPECT_EQ(f.entry().name_text(), "Closed at Christmas");
    EXPECT_TRUE(user_message_rows(f.p.messages).empty());
    EXPECT_TRUE(f.file(0)); // deferred while the player has it open
    close_players(f.p);
    EXPECT_FALSE(f.file(0));
    EXPECT_EQ(new_user_message(f.p.messages, now), f.index);
    EXPECT_FALSE(delete_message(f.p, f.p.messages.count));
}

} // namespace
} // namespace qorlum
