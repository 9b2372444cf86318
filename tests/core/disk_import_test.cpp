// The disk import's own cases: which disks are read, how a split sound is joined whichever disk
// comes first, which records parked work takes, and when parked work goes.
#include "disk_support.h"

#include "import/pack_import.h"
#include "model/disk_parking.h"
#include "state/reclaim.h"
#include "state/state_file.h"

namespace qorlum::test {
namespace {

// Runs disk imports against a program in a temporary installation and checks the stored sounds,
// the records in p->parked and the files left behind. The half that arrives first decides what is
// parked: a first half is decoded into an audio slot with a partial record, while a second half is
// copied to a .tmp file with its own record. Many tests therefore insert one disk, look at what
// was parked, then insert the other and compare the finished sound. Some drive begin_import and
// import_step by hand to act midway. Expiry is tested by moving `now`, then calling update_clock
// and reclaim in that order.
disk_file* find_file(disk_image& disk, const std::string& name) {
    for (disk_file& f : disk) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// Each sound cut once at the middle of its data; first pieces on disk 1, second on disk 2.
struct halves {
    std::vector<pack_sound> sounds;
    // Same index as `sounds`; a piece names its sound by this index and its begin and end are byte
    // offsets into this data, not sample numbers.
    std::vector<disk_sound> data;
    std::vector<disk_image> disks;
};

// The generator starts from a fixed seed, so every run cuts the same data. The first `messages`
// sounds become messages and the others background music, which decides the list a test must look
// in for the slot.
halves cut_in_halves(std::size_t count, std::size_t messages, std::size_t samples = 9000) {
    std::mt19937 rng(7);
    halves h;
    h.sounds = wandering_sounds(rng, std::vector<std::size_t>(count, samples));
    h.data = disk_sounds(h.sounds);
    disk_plan plan(2);
    for (std::size_t i = 0; i < count; ++i) {
        // Rounds down, so the pieces meet without gap or overlap: 9001 bytes would give [0, 4500)
        // and [4500, 9001), the second one byte longer.
        const std::size_t mid = h.data[i].data.size() / 2;
        plan[0].push_back({i, 0, mid});
        plan[1].push_back({i, mid, h.data[i].data.size()});
    }
    h.disks = *lay_out_disk_set(awaiting(h.sounds, messages), h.data, plan);
    return h;
}

using disk_import = disk_fixture;

TEST_F(disk_import, disk_with_only_music_leaves_messages_and_texts) {
    mes_blk kept;
    kept.id = 77;
    kept.length = 500;
    kept.set_name("kept");
    p->messages.items[0] = kept;
    p->messages.count = 1;
    set_text(p->pack_info.messages_by, "Producer");
    p->reminder.reminder_due = 12345;
    // Copies taken before the load, to show afterwards that a disk without a message part touches
    // neither the texts nor the reminder.
    const pack_info_block info = p->pack_info;
    const reminder_block reminder = p->reminder;

    std::mt19937 rng(1);
    const auto sounds = wandering_sounds(rng, {3000});
    descriptor d = awaiting(sounds, 0);
    // With the message part reset, the laid-out disk has no messages file at all; the check on
    // disk_messages_name confirms that before the load.
    d.messages.reset();
    const auto disks = lay_out_disk_set(d, disk_sounds(sounds), {{{0, 0, 0}}});
    ASSERT_FALSE(disks.has_value()) << "an empty piece is refused";
    const auto data = disk_sounds(sounds);
    auto disk = lay_out_disk_set(d, data, {{{0, 0, data[0].data.size()}}});
    ASSERT_TRUE(disk.has_value());
    ASSERT_EQ(find_file((*disk)[0], disk_messages_name), nullptr);

    insert((*disk)[0]);
    ASSERT_TRUE(load());
    ASSERT_EQ(p->messages.count, 1);
    EXPECT_EQ(p->messages.items[0], kept);
    EXPECT_EQ(p->pack_info, info);
    EXPECT_EQ(p->reminder, reminder);
    expect_stored(sounds);
}

struct descriptor_damage {
    // Becomes part of the gtest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    void (*apply)(disk_image&);
};

// Damages both descriptors, because one good one is enough for a disk to be read, as the
// music-only test shows. Both files must be on the disk, since the pointer from find_file is used
// unchecked; one message and one music entry see to that.
void each_descriptor(disk_image& disk, void (*f)(std::vector<std::uint8_t>&)) {
    for (const char* name : {disk_messages_name, disk_music_name}) {
        f(find_file(disk, name)->bytes);
    }
}

const descriptor_damage kDescriptorDamage[] = {
    {"no_descriptor_files",
     [](disk_image& d) {
         std::erase_if(d, [](const disk_file& f) { return f.name.ends_with(".dat"); });
     }},
    {"empty_files", [](disk_image& d) { each_descriptor(d, [](auto& b) { b.clear(); }); }},
    {"wrong_checksum", [](disk_image& d) { each_descriptor(d, [](auto& b) { b.back() ^= 1; }); }},
    {"cut_short",
     [](disk_image& d) { each_descriptor(d, [](auto& b) { b.resize(b.size() / 2); }); }},
    {"4096_bytes",
     [](disk_image& d) {
         each_descriptor(d, [](auto& b) {
             // The checksum comes off, zeros pad the rest to 4095 bytes and a new checksum makes
             // 4096. The checksum holds, so only the length can get the file refused.
             b.pop_back();
             b.resize(4095, 0);
             b.push_back(checksum(b));
         });
     }},
    {"list_running_past_the_file",
     [](disk_image& d) {
         each_descriptor(d, [](auto& b) {
             // The checksum is taken off and worked out again after the edit, so the refusal has
             // to come from the list itself and not from the checksum.
             b.pop_back();
             b[0] = 40; // more entries than the part holds
             b.push_back(checksum(b));
         });
     }},
};

class disk_without_descriptor : public disk_fixture,
                                public ::testing::WithParamInterface<descriptor_damage> {};

TEST_P(disk_without_descriptor, is_not_read) {
    std::mt19937 rng(2);
    const auto sounds = wandering_sounds(rng, {2000, 2500});
    const auto data = disk_sounds(sounds);
    auto disks = *lay_out_disk_set(awaiting(sounds, 1), data, plan_by_cuts(data, {}));
    GetParam().apply(disks[0]);
    // Comparing the whole encoded state catches a refused disk that changed any saved field, not
    // just the entries.
    const auto before = encode_state(*p);

    insert(disks[0]);
    EXPECT_FALSE(load());
    EXPECT_EQ(encode_state(*p), before);
    EXPECT_TRUE(files_ending(".aud").empty());
    EXPECT_TRUE(files_ending(".tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(cases, disk_without_descriptor, ::testing::ValuesIn(kDescriptorDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(disk_import, second_disk_first_parks_its_piece_for_the_first) {
    const halves h = cut_in_halves(1, 1);
    insert(h.disks[1]);
    ASSERT_TRUE(load());
    EXPECT_FALSE(stored(h.sounds[0]).has_value());
    // A reference to the live record, so the second load changes what it shows; piece_offset is
    // used before that happens.
    const tmp_record& rec = p->parked.tmp_ldlist[0];
    ASSERT_TRUE(rec.present());
    EXPECT_EQ(rec.time, now);
    const auto& piece = h.data[0].data;
    EXPECT_EQ(read_file(install / "a.tmp"),
              std::vector<std::uint8_t>(piece.begin() + rec.piece_offset, piece.end()));

    // An hour between the disks is well within the parked lifetime, so the piece is still there to
    // be joined.
    now += 3600;
    insert(h.disks[0]);
    ASSERT_TRUE(load());
    expect_stored(h.sounds);
    EXPECT_EQ(p->parked.tmp_ldlist[0].time, 0) << "a used piece goes at the next reclaim";
    p->update_clock();
    reclaim(*p);
    EXPECT_TRUE(files_ending(".tmp").empty());
    EXPECT_FALSE(p->parked.tmp_ldlist[0].present());
}

TEST_F(disk_import, first_disk_first_parks_a_partial_import_continued_by_appending) {
    const halves h = cut_in_halves(1, 0);
    insert(h.disks[0]);
    ASSERT_TRUE(load());
    EXPECT_FALSE(stored(h.sounds[0]).has_value());
    // A copy, not a reference: finishing the sound sets the live record's slot below 0, and the
    // old slot number is still needed to show that the second half went on in the same slot.
    const partial_record rec = p->parked.partial_ldlist[0];
    ASSERT_GE(rec.slot, 0);
    EXPECT_EQ(rec.state.bytes_fed, static_cast<std::int32_t>(h.data[0].data.size() / 2));
    EXPECT_TRUE(p->store.flags(rec.slot) & slot_in_use);
    p->update_clock();
    reclaim(*p);
    EXPECT_TRUE(exists(audio_file_name(rec.slot))) << "a young partial import keeps its file";

    insert(h.disks[1]);
    ASSERT_TRUE(load());
    expect_stored(h.sounds);
    EXPECT_EQ(p->background_music.items[0].slot, rec.slot);
    EXPECT_LT(p->parked.partial_ldlist[0].slot, 0);
    EXPECT_TRUE(files_ending(".tmp").empty());
}

// The main window saves the state (and so reclaims) whenever it is dirty, also while the load
// dialog runs; a sound being continued from a partial import must survive that.
TEST_F(disk_import, state_saved_while_a_partial_import_is_continued_keeps_its_audio) {
    const halves h = cut_in_halves(1, 1, 40000);
    ASSERT_GT(h.data[0].data.size() / 2, import_block_size) << "the piece takes several steps";
    insert(h.disks[0]);
    ASSERT_TRUE(load());
    const int slot = p->parked.partial_ldlist[0].slot;
    ASSERT_GE(slot, 0);

    insert(h.disks[1]);
    // Stepped by hand instead of through load(), so that the save falls between two blocks of the
    // second half, when the sound is neither parked nor finished.
    ASSERT_TRUE(begin_import(*p));
    ASSERT_TRUE(import_step(*p)); // opens "a.aud" and continues the partial import
    ASSERT_TRUE(import_step(*p)); // decodes its first block
    ASSERT_TRUE(save_state(*p));
    while (import_step(*p)) {
    }
    expect_stored(h.sounds);
    EXPECT_EQ(p->messages.items[0].slot, slot);
    EXPECT_TRUE(p->store.flags(slot) & slot_in_use);
}

// There are four piece records, used in turn. Sounds 0 to 3 fill records 0 to 3, sound 4 goes back
// to record 0 and overwrites a.tmp, and next_tmp then stands at 1.
TEST_F(disk_import, fifth_parked_piece_takes_record_zero_again) {
    const halves h = cut_in_halves(5, 2);
    insert(h.disks[1]);
    ASSERT_TRUE(load());
    EXPECT_EQ(p->parked.tmp_ldlist[0].id, h.sounds[4].id);
    EXPECT_EQ(p->parked.next_tmp, 1);
    const auto& fifth = h.data[4].data;
    EXPECT_EQ(read_file(install / "a.tmp"),
              std::vector<std::uint8_t>(fifth.begin() + fifth.size() / 2, fifth.end()));

    // Sounds 1 to 4 find their second halves parked and finish. Sound 0 no longer has one, so its
    // first half is parked as a partial import instead.
    insert(h.disks[0]);
    ASSERT_TRUE(load());
    EXPECT_FALSE(stored(h.sounds[0]).has_value()) << "the first parked piece is lost";
    expect_stored({h.sounds.begin() + 1, h.sounds.end()});
    EXPECT_EQ(p->parked.partial_ldlist[0].id, h.sounds[0].id);
}

// One disk holding the first half of sound 0 and the second half of sound 1: loading it parks
// a partial import and a piece.
class parked_work_fixture : public disk_fixture {
protected:
    // The base SetUp must run first, as it makes the program and the drive. The disks made by
    // cut_in_halves are not used here, only its sounds and data. A failed ASSERT in SetUp keeps
    // the test body from running on half-made parked work.
    void SetUp() override {
        disk_fixture::SetUp();
        h = cut_in_halves(2, 1);
        disk_plan plan(1);
        plan[0] = {{0, 0, h.data[0].data.size() / 2},
                   {1, h.data[1].data.size() / 2, h.data[1].data.size()}};
        insert((*lay_out_disk_set(awaiting(h.sounds, 1), h.data, plan))[0]);
        ASSERT_TRUE(load());
        slot = p->parked.partial_ldlist[0].slot;
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(p->parked.tmp_ldlist[0].present());
        ASSERT_TRUE(exists(audio_file_name(slot)));
        ASSERT_TRUE(exists("a.tmp"));
    }
    // Takes an absolute time, not a step. The program's clock must be updated before reclaim,
    // which judges the age of parked work by it.
    void reclaim_at(std::int32_t t) {
        now = t;
        p->update_clock();
        reclaim(*p);
    }
    halves h;
    int slot = -1;
};

// Pins the two limits, which differ by one second. A partial import goes once its age reaches
// parked_lifetime, a piece only when its age exceeds it, so at exactly parked_lifetime one is gone
// and the other remains.
TEST_F(parked_work_fixture, week_old_partial_import_expires_while_piece_of_same_age_survives) {
    // Kept apart because reclaim_at overwrites `now`; all three times are counted from the moment
    // of parking.
    const std::int32_t parked = now;
    reclaim_at(parked + parked_lifetime - 1);
    EXPECT_EQ(p->parked.partial_ldlist[0].slot, slot);
    EXPECT_TRUE(exists(audio_file_name(slot)));

    reclaim_at(parked + parked_lifetime);
    EXPECT_LT(p->parked.partial_ldlist[0].slot, 0);
    EXPECT_FALSE(exists(audio_file_name(slot)));
    EXPECT_FALSE(p->store.flags(slot) & slot_in_use);
    EXPECT_TRUE(p->parked.tmp_ldlist[0].present());
    EXPECT_TRUE(exists("a.tmp"));

    reclaim_at(parked + parked_lifetime + 1);
    EXPECT_FALSE(p->parked.tmp_ldlist[0].present());
    EXPECT_FALSE(exists("a.tmp"));
}

TEST_F(parked_work_fixture, exit_discards_parked_work) {
    discard_parked_work(*p);
    EXPECT_FALSE(exists("a.tmp"));
    EXPECT_FALSE(exists(audio_file_name(slot)));
    EXPECT_FALSE(p->store.flags(slot) & slot_in_use);
    EXPECT_LT(p->parked.partial_ldlist[0].slot, 0);
    EXPECT_FALSE(p->parked.tmp_ldlist[0].present());
}

TEST_F(parked_work_fixture, program_end_is_its_exit) {
    // Destroying the program must discard the parked work by itself. The checks below build their
    // paths from `install`, since exists() goes through p, which is now null.
    p.reset();
    EXPECT_FALSE(std::filesystem::exists(install / "a.tmp"));
    EXPECT_FALSE(std::filesystem::exists(install / audio_file_name(slot)));
}

TEST_F(disk_import, piece_whose_file_cannot_be_made_leaves_the_sound_waiting) {
    const halves h = cut_in_halves(1, 1);
    std::filesystem::create_directory(install / "a.tmp"); // in the way of the piece file
    insert(h.disks[1]);
    ASSERT_TRUE(load());
    EXPECT_TRUE(p->parked.tmp_ldlist[0].present()) << "the record stays present even so";

    insert(h.disks[0]);
    ASSERT_TRUE(load()); // must end although the parked piece cannot be read
    EXPECT_FALSE(stored(h.sounds[0]).has_value());
    // With no readable second half, the first half is parked like any other and can still be
    // finished by a later load.
    EXPECT_GE(p->parked.partial_ldlist[0].slot, 0);
}

TEST_F(disk_import, load_abandoned_while_a_piece_is_copied_parks_no_part_of_it) {
    const halves h = cut_in_halves(1, 1, 40000);
    ASSERT_GT(h.data[0].data.size() / 2, import_block_size) << "the piece takes several steps";
    insert(h.disks[1]);
    ASSERT_TRUE(begin_import(*p));
    ASSERT_TRUE(import_step(*p)); // opens "a.aud" and parks its piece
    ASSERT_TRUE(import_step(*p)); // copies its first block
    close_import_files(*p);       // the load dialog goes away
    // A record left behind here would describe a file holding only part of its piece, and a later
    // load would join that to the first half.
    EXPECT_FALSE(p->parked.tmp_ldlist[0].present());
    EXPECT_FALSE(exists("a.tmp"));

    load_all(h.disks, {1, 0}); // the disks again, the cut piece's disk first
    expect_stored(h.sounds);
}

TEST_F(disk_import, partial_import_whose_file_is_gone_is_skipped_and_the_disk_goes_on) {
    const halves h = cut_in_halves(2, 1);
    insert(h.disks[0]);
    ASSERT_TRUE(load());
    const int lost = p->parked.partial_ldlist[0].slot;
    ASSERT_GE(lost, 0);
    // Only the file goes; the record still names the slot, so the import finds out when it tries
    // to continue the sound. Sound 1 has its own partial import and must not suffer.
    std::filesystem::remove(p->store.path_of(lost));

    insert(h.disks[1]);
    ASSERT_TRUE(load());
    EXPECT_FALSE(stored(h.sounds[0]).has_value());
    EXPECT_LT(p->parked.partial_ldlist[0].slot, 0);
    expect_stored({h.sounds[1]});
}

TEST_F(disk_import, no_free_slot_ends_the_disk) {
    const halves h = cut_in_halves(1, 1);
    insert(h.disks[0]);
    ASSERT_TRUE(begin_import(*p));
    for (int slot = 0; slot < slot_count; ++slot) {
        p->store.mark_in_use(slot); // after the reclaim of begin_import
    }
    // The first step opens the audio file and needs a slot for its sound. With none free it ends
    // the import, closes the input and leaves no partial record.
    EXPECT_FALSE(import_step(*p));
    EXPECT_FALSE(p->import.input.is_open());
    EXPECT_LT(p->parked.partial_ldlist[0].slot, 0);
}

TEST_F(disk_import, drive_b_is_read_when_chosen) {
    const halves h = cut_in_halves(1, 1);
    // insert() writes to `drive`, so pointing it at the second directory puts the disk in drive B
    // while source_drive still selects A.
    drive = p->drives.directory[1];
    insert(h.disks[0]);
    EXPECT_FALSE(load()) << "drive A is empty";
    p->load_source.source_drive = 1;
    ASSERT_TRUE(load());
    EXPECT_GE(p->parked.partial_ldlist[0].slot, 0);
    // Only 0 and 1 name a drive; 2 is refused even though drive B still holds a disk.
    p->load_source.source_drive = 2;
    EXPECT_FALSE(load());
}

} // namespace
} // namespace qorlum::test
