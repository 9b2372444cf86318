// The audio file store: file names, the choice of a free slot, and the deferred deletion that
// the in_use and open flags decide, each checked against the file on disk.
#include "library/audio_store.h"

#include "library_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum {
namespace {

using test::temp_dir;

// The cases sit where the padding changes: one, two and three digits, with 99 and 100 on either
// side of the last change. 199 is the highest slot there is, since 200 is refused further down.
TEST(audio_file_name_test, three_digits_from_the_slot) {
    struct name_case {
        int slot;
        const char* name;
    };
    constexpr name_case kCases[] = {{0, "afl000.aud"},  {7, "afl007.aud"},   {42, "afl042.aud"},
                                    {99, "afl099.aud"}, {100, "afl100.aud"}, {110, "afl110.aud"},
                                    {199, "afl199.aud"}};
    for (const auto& c : kCases) {
        EXPECT_EQ(audio_file_name(c.slot), c.name) << "slot " << c.slot;
    }
}

struct free_slot_case {
    const char* name;
    // Written after the fill, so a pair can also clear a slot the fill has taken: with fill_from
    // 0, {199, 0} leaves 199 as the one free slot.
    std::vector<std::pair<int, std::uint8_t>> flags; // slot, flags; the rest stay 0
    int fill_from;                                   // every slot from here on gets in_use
    int expected;
};

class find_free_slot_test : public testing::TestWithParam<free_slot_case> {};

TEST_P(find_free_slot_test, lowest_slot_neither_in_use_nor_open) {
    const auto& c = GetParam();
    audio_store store;
    for (int s = c.fill_from; s < slot_count; ++s) {
        store.flag_table()[s] = slot_in_use;
    }
    for (auto [slot, f] : c.flags) {
        store.flag_table()[slot] = f;
    }
    EXPECT_EQ(store.find_free_slot(), c.expected);
}

// In in_use_then_open, slots 0 and 1 are ruled out by in_use and slot 2 by open, so the answer is
// 3. slot_referenced alone does not hold a slot, and -1 means that none is left.
INSTANTIATE_TEST_SUITE_P(
    cases, find_free_slot_test,
    testing::Values(free_slot_case{"all_free", {}, slot_count, 0},
                    free_slot_case{"in_use_then_open",
                                   {{0, slot_in_use}, {1, slot_in_use}, {2, slot_open}},
                                   slot_count,
                                   3},
                    free_slot_case{
                        "referenced_alone_is_free", {{0, slot_referenced}}, slot_count, 0},
                    free_slot_case{"only_last_free", {{199, 0}}, 0, 199},
                    free_slot_case{"last_open", {{199, slot_open}}, 0, -1},
                    free_slot_case{"all_in_use", {}, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The search reserves nothing, so two calls in a row give the same slot. A caller has to follow it
// with mark_in_use before asking again, or it gets the same slot twice.
TEST(find_free_slot_test, marks_nothing) {
    audio_store store;
    EXPECT_EQ(store.find_free_slot(), 0);
    EXPECT_EQ(store.find_free_slot(), 0);
    store.mark_in_use(0);
    EXPECT_EQ(store.find_free_slot(), 1);
    // Both numbers lie just outside 0 to 199; marking them must change nothing.
    store.mark_in_use(-1);
    store.mark_in_use(200);
    EXPECT_EQ(store.find_free_slot(), 1);
}

// One step of a slot's life: the flags and file before, an operation, the flags and file after.
enum class op { release, close, reopen_then_close };

struct transition_case {
    const char* name;
    std::uint8_t before;
    op action;
    std::uint8_t after;
    bool file_survives;
};

class slot_transition : public testing::TestWithParam<transition_case> {};

// Every case starts with a real file on disk, so a file that is gone afterwards was deleted by the
// store. The starting flags are put straight into the table, which lets a case begin in any state
// without the calls that lead there.
TEST_P(slot_transition, flags_and_file) {
    const auto& c = GetParam();
    temp_dir dir;
    audio_store store(dir.path());
    constexpr int slot = 5;
    test::write_bytes(store.path_of(slot), {1, 2, 3});
    store.flag_table()[slot] = c.before;
    raw_file f;
    switch (c.action) {
    case op::release:
        store.release_slot(slot);
        break;
    case op::close:
        // f is still empty here: the flags decide what the close does to the slot and its file.
        store.close_playback(slot, f);
        break;
    case op::reopen_then_close:
        f = store.open_for_playback(slot);
        ASSERT_TRUE(f);
        // Opening adds slot_open and leaves the other bits alone, even for a slot that is not in
        // use. That is why play_free_slot_deletes_at_close goes from 0 to slot_open and back to 0,
        // and loses its file.
        EXPECT_EQ(store.flags(slot), c.before | slot_open);
        store.close_playback(slot, f);
        EXPECT_FALSE(f.is_open());
        break;
    }
    EXPECT_EQ(store.flags(slot), c.after);
    EXPECT_EQ(std::filesystem::exists(store.path_of(slot)), c.file_survives);
}

// The file goes when an operation clears the last of in_use and open. Release on both leaves open
// and the file; close on open alone reaches 0 and deletes. A call whose own flag is not set
// changes nothing, so flags of 0 leave a file on disk where it is.
INSTANTIATE_TEST_SUITE_P(
    cases, slot_transition,
    testing::Values(
        transition_case{"release_not_open_deletes", slot_in_use, op::release, 0, false},
        transition_case{"release_open_defers", slot_in_use | slot_open, op::release, slot_open,
                        true},
        transition_case{"release_not_in_use_does_nothing", 0, op::release, 0, true},
        transition_case{"release_open_only_does_nothing", slot_open, op::release, slot_open, true},
        transition_case{"close_still_in_use_keeps", slot_in_use | slot_open, op::close, slot_in_use,
                        true},
        transition_case{"close_given_up_deletes", slot_open, op::close, 0, false},
        transition_case{"close_not_open_does_nothing", 0, op::close, 0, true},
        transition_case{"play_in_use_keeps", slot_in_use, op::reopen_then_close, slot_in_use, true},
        transition_case{"play_free_slot_deletes_at_close", 0, op::reopen_then_close, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Giving a sound up while it plays: the file stays readable to the player until it closes.
TEST(audio_store_test, release_while_playing_defers_to_close) {
    temp_dir dir;
    audio_store store(dir.path());
    test::write_bytes(store.path_of(3), {10, 20, 30, 40});
    store.mark_in_use(3);
    raw_file f = store.open_for_playback(3);
    ASSERT_TRUE(f);
    store.release_slot(3);
    EXPECT_TRUE(std::filesystem::exists(store.path_of(3)));
    EXPECT_EQ(store.find_free_slot(), 0);
    std::uint8_t buf[4] = {};
    // Reading after the release shows that the player's handle still works; the count and the last
    // byte show that the content is whole.
    EXPECT_EQ(f.read(buf), 4u);
    EXPECT_EQ(buf[3], 40);
    // in_use is already gone, so clearing slot_open leaves no flag and this close does the
    // deletion that the release put off.
    store.close_playback(3, f);
    EXPECT_FALSE(std::filesystem::exists(store.path_of(3)));
    EXPECT_EQ(store.flags(3), 0);
}

TEST(audio_store_test, open_for_playback_refuses_without_change) {
    temp_dir dir;
    audio_store store(dir.path());
    for (int slot : {-1, 200, 4}) { // outside the range, and a slot without its file
        raw_file f = store.open_for_playback(slot);
        EXPECT_FALSE(f) << "slot " << slot;
        // A failed open must not leave slot_open behind, or the slot would stay taken with no
        // player to close it. flags also has to answer 0 for numbers outside the table.
        EXPECT_EQ(store.flags(slot), 0) << "slot " << slot;
    }
}

TEST(audio_store_test, create_sound_file_truncates_a_stale_file) {
    temp_dir dir;
    audio_store store(dir.path());
    // Longer than what is written next: without truncation, 98 old bytes would follow the two new
    // ones.
    test::write_bytes(store.path_of(0), std::vector<std::uint8_t>(100, 7));
    {
        raw_file f = store.create_sound_file(0);
        ASSERT_TRUE(f);
        const std::uint8_t two[] = {1, 2};
        ASSERT_TRUE(f.write_all(two));
    }
    EXPECT_EQ(test::read_bytes(store.path_of(0)), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(store.create_sound_file(200));
}

// A pinned slot (the saved state file names it) keeps its file through every way of giving
// it up; the file goes when the pin does, unless the slot is in use or open by then.
struct pin_case {
    const char* name;
    std::uint8_t before;
    std::optional<op> action; // release or close, before the pin goes
    bool survives_unpin;
};

class pinned_slot : public testing::TestWithParam<pin_case> {};

TEST_P(pinned_slot, keeps_its_file_until_the_pin_goes) {
    const auto& c = GetParam();
    temp_dir dir;
    audio_store store(dir.path());
    constexpr int slot = 7;
    test::write_bytes(store.path_of(slot), {1, 2, 3});
    store.flag_table()[slot] = c.before;
    slot_set pins{};
    pins[slot] = true;
    // The pin has to be in place before the slot is given up, as release and close would otherwise
    // delete the file at once.
    store.set_pins(pin_saved, pins);
    EXPECT_NE(store.find_free_slot(), slot);
    raw_file f;
    if (c.action == op::release) {
        store.release_slot(slot);
    } else if (c.action == op::close) {
        store.close_playback(slot, f);
    }
    EXPECT_TRUE(std::filesystem::exists(store.path_of(slot)));
    // An empty set drops the pins held for this reason, and set_pins itself must then delete what
    // nothing holds any more, as no further release or close follows.
    store.set_pins(pin_saved, {});
    EXPECT_EQ(std::filesystem::exists(store.path_of(slot)), c.survives_unpin);
}

INSTANTIATE_TEST_SUITE_P(cases, pinned_slot,
                         testing::Values(pin_case{"released", slot_in_use, op::release, false},
                                         pin_case{"closed_after_release", slot_open, op::close,
                                                  false},
                                         pin_case{"free_with_a_stale_file", 0, std::nullopt, false},
                                         pin_case{"still_in_use", slot_in_use, std::nullopt, true},
                                         pin_case{"still_open", slot_open, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(pinned_slot, a_reason_left_keeps_the_file) {
    temp_dir dir;
    audio_store store(dir.path());
    test::write_bytes(store.path_of(0), {1});
    slot_set pins{};
    pins[0] = true;
    store.set_pins(pin_saved, pins);
    store.set_pins(pin_import, pins);
    store.set_pins(pin_saved, {});
    EXPECT_TRUE(std::filesystem::exists(store.path_of(0)));
    // Slot 0 has no flag set, yet the search passes over it because pin_import still holds it.
    // Pins are kept per reason, so clearing pin_saved did not free the slot.
    EXPECT_EQ(store.find_free_slot(), 1);
    store.set_pins(pin_import, {});
    EXPECT_FALSE(std::filesystem::exists(store.path_of(0)));
    EXPECT_EQ(store.find_free_slot(), 0);
}

} // namespace
} // namespace qorlum
