// The store's mark and sweep: slots referenced by any table (or young parked work) stay, the
// rest lose in_use and their files, except while a player holds them open.
#include "state/reclaim.h"

#include "library_support.h"
#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

constexpr std::int32_t kNow = 1750000000;

std::int32_t fixed_now() {
    return kNow;
}

// The flags that outlast a pass (the referenced mark means something only inside one).
std::uint8_t lasting(const program& p, int slot) {
    return p.store.flags(slot) & (slot_in_use | slot_open);
}

void put_sound(const program& p, int slot) {
    test::write_bytes(p.store.path_of(slot), {0, 1});
}

struct reference_case {
    const char* name;
    bool message, background, linked; // which tables still refer to the shared slot
    bool kept;
};

class reclaim_shared : public testing::TestWithParam<reference_case> {};

// Slot 4 starts referenced by an entry of each table; after some let go, it stays in use as
// long as one entry anywhere refers to it.
TEST_P(reclaim_shared, slot_lives_while_any_table_refers_to_it) {
    const auto& c = GetParam();
    temp_dir dir;
    program p(dir.path(), fixed_now);
    test::fill_program(p, 2, 2, 2);
    p.messages.items[1].slot = 4;
    p.background_music.items[0].slot = 4;
    p.linked_music.items[1].slot = 4;
    put_sound(p, 4);
    reclaim(p);
    ASSERT_EQ(lasting(p, 4), slot_in_use);

    if (!c.message) {
        p.messages.items[1].slot = -1;
    }
    if (!c.background) {
        p.background_music.count = 0; // an entry beyond count refers to nothing
    }
    if (!c.linked) {
        p.linked_music.items[1].slot = -1;
    }
    reclaim(p);
    EXPECT_EQ(lasting(p, 4), c.kept ? slot_in_use : 0);
    EXPECT_EQ(fs::exists(p.store.path_of(4)), c.kept);
}

INSTANTIATE_TEST_SUITE_P(cases, reclaim_shared,
                         testing::Values(reference_case{"all", true, true, true, true},
                                         reference_case{"message_only", true, false, false, true},
                                         reference_case{"background_only", false, true, false,
                                                        true},
                                         reference_case{"linked_only", false, false, true, true},
                                         reference_case{"none", false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(reclaim_test, unreferenced_open_slot_is_deleted_at_close) {
    temp_dir dir;
    program p(dir.path(), fixed_now);
    put_sound(p, 9);
    p.store.mark_in_use(9);
    raw_file f = p.store.open_for_playback(9);
    ASSERT_TRUE(f);

    reclaim(p);
    EXPECT_EQ(lasting(p, 9), slot_open);
    EXPECT_TRUE(fs::exists(p.store.path_of(9)));
    EXPECT_EQ(p.store.find_free_slot(), 0);

    p.store.close_playback(9, f);
    EXPECT_EQ(lasting(p, 9), 0);
    EXPECT_FALSE(fs::exists(p.store.path_of(9)));
}

// Files of an earlier run that no entry names are left alone: their slots are free and the
// next writer overwrites them.
TEST(reclaim_test, orphan_files_survive_a_restart) {
    temp_dir dir;
    {
        program before(dir.path(), fixed_now);
        test::fill_program(before, 1, 1, 0);
        before.messages.items[0].slot = 2;
        before.background_music.items[0].slot = 5;
        ASSERT_TRUE(save_state(before));
    }
    for (int slot = 0; slot < 8; ++slot) {
        test::write_bytes(dir / audio_file_name(slot), {static_cast<std::uint8_t>(slot)});
    }

    program after(dir.path(), fixed_now);
    ASSERT_EQ(load_state(after), state_origin::file);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_TRUE(fs::exists(after.store.path_of(slot))) << "slot " << slot;
        EXPECT_EQ(lasting(after, slot), slot == 2 || slot == 5 ? slot_in_use : 0)
            << "slot " << slot;
    }
    EXPECT_EQ(after.store.find_free_slot(), 0);
    ASSERT_TRUE(save_state(after)); // a second pass deletes nothing either
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_TRUE(fs::exists(after.store.path_of(slot))) << "slot " << slot;
    }
}

// The next writer's load removes what a writer killed between its commit and its deletes left:
// audio files that neither the state nor its backup names; one only the backup names goes with
// the writer's save, which makes a backup that no longer names it. After a damaged state file
// nothing goes, since the kept damaged copy may still name them.
struct orphan_case {
    const char* name;
    bool damage_state; // qorlum.dat unreadable: the backup is loaded instead
    std::array<bool, 8> kept;
    std::array<bool, 8> kept_after_save;
};

constexpr orphan_case kOrphanCases[] = {
    // The state names 2 and 5, the backup (the state before) names 2 and 6.
    {"clean_load",
     false,
     {false, false, true, false, false, true, true, false},
     {false, false, true, false, false, true, false, false}},
    {"damaged_state",
     true,
     {true, true, true, true, true, true, true, true},
     {true, true, true, true, true, true, true, true}},
};

class writer_load : public testing::TestWithParam<orphan_case> {};

TEST_P(writer_load, removes_only_files_no_saved_state_names) {
    const orphan_case& c = GetParam();
    temp_dir dir;
    {
        program before(dir.path(), fixed_now);
        test::fill_program(before, 1, 1, 0);
        before.messages.items[0].slot = 2;
        before.background_music.items[0].slot = 6;
        ASSERT_TRUE(save_state(before));
        before.background_music.items[0].slot = 5; // the backup keeps naming 6
        ASSERT_TRUE(save_state(before));
    }
    for (int slot = 0; slot < 8; ++slot) {
        test::write_bytes(dir / audio_file_name(slot), {static_cast<std::uint8_t>(slot)});
    }
    if (c.damage_state) {
        test::write_bytes(dir / state_file_name, {1, 2, 3});
    }

    program after(dir.path(), fixed_now);
    load_state_to_write(after);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(fs::exists(after.store.path_of(slot)), c.kept[static_cast<std::size_t>(slot)])
            << "slot " << slot;
    }
    // What the loaded tables name is whole.
    EXPECT_EQ(test::read_bytes(after.store.path_of(2)), std::vector<std::uint8_t>{2});

    ASSERT_TRUE(save_state(after));
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(fs::exists(after.store.path_of(slot)),
                  c.kept_after_save[static_cast<std::size_t>(slot)])
            << "slot " << slot << " after the save";
    }
    EXPECT_EQ(test::read_bytes(after.store.path_of(2)), std::vector<std::uint8_t>{2});
}

INSTANTIATE_TEST_SUITE_P(cases, writer_load, testing::ValuesIn(kOrphanCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct parked_case {
    const char* name;
    std::int32_t age; // seconds before now
    bool partial_kept;
    bool piece_kept;
};

class reclaim_parked : public testing::TestWithParam<parked_case> {};

// A partial import lives while younger than 7 days; a parked piece until strictly older.
TEST_P(reclaim_parked, expires_after_seven_days) {
    const auto& c = GetParam();
    temp_dir dir;
    program p(dir.path(), fixed_now);
    put_sound(p, 12);
    p.store.mark_in_use(12);
    p.parked.partial_ldlist[2] = {12, 77, 1000, kNow - c.age, {}};
    p.parked.tmp_ldlist[1] = {78, 2000, 512, kNow - c.age};
    test::write_bytes(dir / tmp_piece_file_name(1), {9, 9});

    reclaim(p);
    EXPECT_EQ(p.parked.partial_ldlist[2].slot, c.partial_kept ? 12 : -1);
    EXPECT_EQ(lasting(p, 12), c.partial_kept ? slot_in_use : 0);
    EXPECT_EQ(fs::exists(p.store.path_of(12)), c.partial_kept);
    EXPECT_EQ(p.parked.tmp_ldlist[1].present(), c.piece_kept);
    EXPECT_EQ(fs::exists(dir / "b.tmp"), c.piece_kept);
}

INSTANTIATE_TEST_SUITE_P(ages, reclaim_parked,
                         testing::Values(parked_case{"fresh", 0, true, true},
                                         parked_case{"one_second_short", 604799, true, true},
                                         parked_case{"exactly_seven_days", 604800, false, true},
                                         parked_case{"one_second_over", 604801, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
