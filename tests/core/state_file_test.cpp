// The state file: its exact length and layout, the surplus and negative counts, byte-exact
// round trips, and that a damaged file is taken whole or not at all.
#include "library/staged_file.h"
#include "state/state_file.h"

#include "library/bytes.h"
#include "library_support.h"
#include "model/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum {
namespace {

using bytes_t = std::vector<std::uint8_t>;
using test::temp_dir;
namespace fs = std::filesystem;

// Checks the state file by comparing bytes: programs are filled with sample data, saved or
// encoded, loaded into new programs and encoded again, so one comparison covers the whole state.
// Other tests write files by hand, with wrong counts, cuts or random content, and look at both the
// loaded state and the origin load_state() reports. The last groups follow the files around the
// state file: the backup, temporary files and audio slots. The fixed clock keeps two encodings of
// the same content equal.
std::int32_t fixed_now() {
    return 1750000000;
}

// Nothing is loaded here, so these are the bytes of an untouched program, the yardstick for every
// load that must fall back to defaults.
bytes_t default_bytes() {
    program p(".", fixed_now);
    return encode_state(p);
}

// Different seeds give different content, which lets a test tell from the bytes which of two files
// was loaded.
bytes_t sample_bytes(int messages, int background, int linked, int seed = 0) {
    program p(".", fixed_now);
    test::fill_program(p, messages, background, linked, seed);
    return encode_state(p);
}

// What a freshly started program holds after loading DIR, as state-file bytes.
bytes_t loaded(const fs::path& dir, state_origin* origin = nullptr) {
    // A new program for each call, so nothing from an earlier load can hide a failed one.
    program p(dir, fixed_now);
    state_origin o = load_state(p);
    if (origin) {
        *origin = o;
    }
    return encode_state(p);
}

struct size_case {
    const char* name;
    int messages, background, linked;
    // 506 fixed bytes, 62 for each message and 39 for each music entry of either kind. All full:
    // 506 + 48 * 62 + (8 + 6) * 39 = 506 + 2976 + 546 = 4028.
    std::size_t size;
};

class state_file_size : public testing::TestWithParam<size_case> {};

TEST_P(state_file_size, saves_loads_and_saves_the_same_bytes) {
    const auto& c = GetParam();
    temp_dir dir;
    program p(dir.path(), fixed_now);
    test::fill_program(p, c.messages, c.background, c.linked, 3, 0);
    ASSERT_TRUE(save_state(p));
    auto first = test::read_bytes(dir / state_file_name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), c.size);
    EXPECT_EQ(*first, encode_state(p));

    // A second program on the same directory has only the file to go by, so whatever the first
    // save left out would be missing from the second.
    program again(dir.path(), fixed_now);
    ASSERT_EQ(load_state(again), state_origin::file);
    ASSERT_TRUE(save_state(again));
    EXPECT_EQ(test::read_bytes(dir / state_file_name), first);
}

INSTANTIATE_TEST_SUITE_P(tables, state_file_size,
                         testing::Values(size_case{"empty", 0, 0, 0, 506},
                                         size_case{"one_message", 1, 0, 0, 568},
                                         size_case{"music_only", 0, 1, 1, 584},
                                         size_case{"all_full", 48, 8, 6, 4028}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed part of the layout, seen in the bytes of a fresh installation's file.
TEST(state_file_layout, defaults_at_their_offsets) {
    // With the three tables empty, each is just its count byte. The counts sit at 4, 5 and 6 and
    // the parts behind them have fixed offsets; any stored entry would shift everything after it.
    program p(".", fixed_now);
    set_text(p.load_source.source_directory, "/home/shop/packs/");
    p.load_source.source_kind = source_pack_file;
    bytes_t b = encode_state(p);
    ASSERT_EQ(b.size(), 506u);
    EXPECT_EQ(b[0], 75); // on_hold_level
    EXPECT_EQ(b[1] | b[2] | b[3], 0);
    EXPECT_EQ(b[4] | b[5] | b[6], 0); // the three counts
    for (std::size_t i = 7; i < 191; ++i) {
        EXPECT_EQ(b[i], 0) << "pack_info byte " << i;
    }
    EXPECT_EQ(load_u32(&b[191]), 0x7FFFFFFFu); // reminder_due: never
    EXPECT_EQ(load_u32(&b[195]), 0u);
    EXPECT_EQ(b[199], 0); // empty reminder_text
    EXPECT_EQ(b[456], source_pack_file);
    EXPECT_EQ(b[457], 0);
    // Reads up to the first zero byte, so this also checks that the text is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[458])), "/home/shop/packs/");
}

// Builds a file by hand: counts as given, `stored` entries per table.
bytes_t file_with(std::uint8_t m_count, int m_stored, std::uint8_t b_count, int b_stored,
                  std::uint8_t l_count, int l_stored) {
    // Counts and stored entries are separate arguments so that a file can contradict itself. The
    // order written here is the file's: four leading bytes, then the messages, background and
    // linked tables, each behind its count byte.
    bytes_t out = {75, 0, 0, 0};
    byte_writer w(out);
    std::uint8_t mes[mes_blk_size];
    std::uint8_t mus[mus_blk_size];
    w.u8(m_count);
    for (int i = 0; i < m_stored; ++i) {
        encode(test::sample_message(i), std::span<std::uint8_t, mes_blk_size>(mes));
        w.bytes(mes, mes_blk_size);
    }
    w.u8(b_count);
    for (int i = 0; i < b_stored; ++i) {
        encode(test::sample_music(i), std::span<std::uint8_t, mus_blk_size>(mus));
        w.bytes(mus, mus_blk_size);
    }
    w.u8(l_count);
    for (int i = 0; i < l_stored; ++i) {
        // Linked entries use samples from 50 up, so an entry that ended up in the wrong music
        // table would not compare equal.
        encode(test::sample_music(50 + i), std::span<std::uint8_t, mus_blk_size>(mus));
        w.bytes(mus, mus_blk_size);
    }
    // resize() fills the three fixed parts at the end with zeros.
    out.resize(out.size() + pack_info_size + reminder_size + load_source_size);
    return out;
}

struct count_case {
    const char* name;
    std::uint8_t m_count, b_count, l_count;
    int m_stored, b_stored, l_stored;
    bool loads;
    // Surplus entries are dropped from the front, so the first kept is stored minus capacity: 50 -
    // 48 = 2 and 127 - 48 = 79 for messages, 10 - 8 = 2 and 9 - 6 = 3 for music. For linked music
    // the number counts from sample 50.
    int m_first, b_first, l_first; // sample number of the first entry kept
    int m_kept, b_kept, l_kept;
};

class state_file_counts : public testing::TestWithParam<count_case> {};

// A count byte of 128 or more is negative and means an empty table, which loads as long as no
// entries are stored for it. Where counts and stored bytes disagree, the load must refuse the
// whole file, not just the table concerned.
TEST_P(state_file_counts, keeps_the_last_entries_or_loads_nothing) {
    const auto& c = GetParam();
    temp_dir dir;
    test::write_bytes(dir / state_file_name, file_with(c.m_count, c.m_stored, c.b_count, c.b_stored,
                                                       c.l_count, c.l_stored));
    program p(dir.path(), fixed_now);
    state_origin origin = load_state(p);
    if (!c.loads) {
        EXPECT_EQ(origin, state_origin::defaults);
        // The origin alone is not enough: a load that gave up halfway could report defaults and
        // still have filled a table.
        EXPECT_EQ(encode_state(p), default_bytes());
        return;
    }
    ASSERT_EQ(origin, state_origin::file);
    // The counts are asserted before the loops, which would otherwise compare entries past the end
    // of what was loaded.
    ASSERT_EQ(p.messages.count, c.m_kept);
    ASSERT_EQ(p.background_music.count, c.b_kept);
    ASSERT_EQ(p.linked_music.count, c.l_kept);
    for (int i = 0; i < c.m_kept; ++i) {
        EXPECT_EQ(p.messages.items[i], test::sample_message(c.m_first + i)) << "message " << i;
    }
    for (int i = 0; i < c.b_kept; ++i) {
        EXPECT_EQ(p.background_music.items[i], test::sample_music(c.b_first + i)) << i;
    }
    for (int i = 0; i < c.l_kept; ++i) {
        EXPECT_EQ(p.linked_music.items[i], test::sample_music(50 + c.l_first + i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, state_file_counts,
    testing::Values(
        count_case{"fifty_messages_keep_last_48", 50, 0, 0, 50, 0, 0, true, 2, 0, 0, 48, 0, 0},
        count_case{"surplus_music_keeps_last", 1, 10, 9, 1, 10, 9, true, 0, 2, 3, 1, 8, 6},
        count_case{"count_127", 127, 0, 0, 127, 0, 0, true, 79, 0, 0, 48, 0, 0},
        count_case{"count_128_is_empty", 128, 200, 255, 0, 0, 0, true, 0, 0, 0, 0, 0, 0},
        count_case{"negative_count_with_entries", 0x80, 0, 0, 1, 0, 0, false, 0, 0, 0, 0, 0, 0},
        count_case{"count_beyond_the_file", 3, 0, 0, 2, 0, 0, false, 0, 0, 0, 0, 0, 0},
        count_case{"entries_beyond_the_count", 1, 1, 0, 1, 3, 0, false, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct origin_case {
    const char* name;
    bool backup;             // a valid "qorlum.bak" lies beside the damaged file
    std::size_t extra_bytes; // 0: cut; otherwise the whole file plus that many bytes
};

class damaged_state_file : public testing::TestWithParam<origin_case> {};

// Every cut of a real file (and a file with bytes after its end) loads nothing of itself: the
// state is the backup's when there is one, else the defaults. Never half a table.
TEST_P(damaged_state_file, every_cut_loads_backup_or_defaults) {
    const auto& c = GetParam();
    temp_dir dir;
    // 5 messages and 5 music entries make 506 + 310 + 195 = 1011 bytes. The backup has other
    // counts and another seed, so it cannot be mistaken for this file.
    const bytes_t real = sample_bytes(5, 3, 2, 1);
    const bytes_t backup = sample_bytes(2, 1, 1, 9);
    if (c.backup) {
        test::write_bytes(dir / state_backup_name, backup);
    }
    // One arm is a named object and the other a temporary, so the conditional yields a temporary
    // copy; the const reference keeps it alive to the end of the test.
    const bytes_t& expected = c.backup ? backup : default_bytes();
    auto check = [&](const bytes_t& damaged, const std::string& what) {
        test::write_bytes(dir / state_file_name, damaged);
        state_origin origin;
        EXPECT_EQ(loaded(dir.path(), &origin), expected) << what;
        EXPECT_EQ(origin, c.backup ? state_origin::backup : state_origin::defaults) << what;
    };
    if (c.extra_bytes) {
        bytes_t longer = real;
        longer.resize(real.size() + c.extra_bytes, 0);
        check(longer, "with extra bytes");
        return;
    }
    // Starts at 0, the empty file, and stops one byte short of the whole, which would load.
    for (std::size_t cut = 0; cut < real.size(); ++cut) {
        check(bytes_t(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(cut)),
              "cut at " + std::to_string(cut));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, damaged_state_file,
                         testing::Values(origin_case{"cut_no_backup", false, 0},
                                         origin_case{"cut_with_backup", true, 0},
                                         origin_case{"one_byte_long", false, 1},
                                         origin_case{"far_too_long", true, 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Random bytes, of random lengths and of lengths that match random counts, either load whole
// (and then the length is exactly what the counts imply) or leave the defaults.
TEST(damaged_state_file, random_bytes_load_whole_or_not_at_all) {
    std::mt19937 rng(7);
    temp_dir dir;
    const bytes_t defaults = default_bytes();
    for (int round = 0; round < 300; ++round) {
        bytes_t b;
        if (round % 2) {
            b.resize(rng() % 6000);
        } else {
            auto m = static_cast<std::uint8_t>(rng()), bc = static_cast<std::uint8_t>(rng()),
                 l = static_cast<std::uint8_t>(rng());
            // Counts from 128 up take no room. With counts 3, 2 and 200 the length is 506 + 186 +
            // 78 = 770, and the third count goes to offset 6 + 186 + 78 = 270.
            auto n = [](std::uint8_t c) { return c < 128 ? std::size_t{c} : 0; };
            b.resize(506 + 62 * n(m) + 39 * (n(bc) + n(l)));
            b[4] = m;
            b[5 + 62 * n(m)] = bc;
            b[6 + 62 * n(m) + 39 * n(bc)] = l;
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            // In even rounds only bytes that are still zero get filled, which leaves nonzero
            // counts where they were placed; byte 4 is spared even when it is zero.
            if (round % 2 || (i != 4 && b[i] == 0)) {
                b[i] = static_cast<std::uint8_t>(rng());
            }
        }
        test::write_bytes(dir / state_file_name, b);
        program p(dir.path(), fixed_now);
        state_origin origin = load_state(p);
        if (origin == state_origin::defaults) {
            EXPECT_EQ(encode_state(p), defaults) << "round " << round;
            continue;
        }
        // The decoded image holds all entries of the file, surplus included, so its table sizes
        // must account for every byte. The program's own tables are cut to capacity and are
        // checked against that below.
        auto image = decode_state(b);
        ASSERT_TRUE(image) << "round " << round;
        EXPECT_EQ(b.size(), 506 + 62 * image->messages.size() +
                                39 * (image->background_music.size() + image->linked_music.size()))
            << "round " << round;
        EXPECT_LE(p.messages.count, message_capacity);
        EXPECT_LE(p.background_music.count, background_music_capacity);
        EXPECT_LE(p.linked_music.count, linked_music_capacity);
    }
}

// The random file above mostly fails on its counts; this one keeps them right and so loads.
TEST(damaged_state_file, random_content_with_consistent_counts_loads) {
    bytes_t b = sample_bytes(4, 2, 1);
    std::mt19937 rng(11);
    for (std::size_t i = 7; i < b.size(); ++i) {
        // Bytes 0 to 6 are left alone by the loop's start. The other two counts sit behind the
        // tables before them: 5 + 248 = 253 and 6 + 248 + 78 = 332.
        if (i != 5 + 4 * 62 && i != 6 + 4 * 62 + 2 * 39) {
            b[i] = static_cast<std::uint8_t>(rng());
        }
    }
    temp_dir dir;
    test::write_bytes(dir / state_file_name, b);
    state_origin origin;
    // The counts are within capacity, so no entry is dropped and even meaningless content must
    // come back byte for byte.
    EXPECT_EQ(loaded(dir.path(), &origin), b);
    EXPECT_EQ(origin, state_origin::file);
}

// Slot 3 has a file and a mark but no entry naming it, just what a reclaim would clear. With no
// state to go by, every slot would look unused, so both must survive.
TEST(state_file_load, missing_file_keeps_defaults_and_runs_no_reclaim) {
    temp_dir dir;
    program p(dir.path(), fixed_now);
    test::write_bytes(p.store.path_of(3), {1});
    p.store.mark_in_use(3);
    EXPECT_EQ(load_state(p), state_origin::defaults);
    EXPECT_EQ(p.store.flags(3), slot_in_use);
    EXPECT_TRUE(fs::exists(p.store.path_of(3)));
    EXPECT_EQ(encode_state(p), default_bytes());
}

// The same setup as the test before, but with a valid file whose tables are empty: now slot 3 is
// known to be unused, and its mark and its file both go.
TEST(state_file_load, load_runs_the_reclaim) {
    temp_dir dir;
    test::write_bytes(dir / state_file_name, sample_bytes(0, 0, 0));
    program p(dir.path(), fixed_now);
    test::write_bytes(p.store.path_of(3), {1});
    p.store.mark_in_use(3);
    EXPECT_EQ(load_state(p), state_origin::file);
    EXPECT_EQ(p.store.flags(3) & slot_in_use, 0);
    EXPECT_FALSE(fs::exists(p.store.path_of(3)));
}

// The backup is the file a save replaced, and only when that file was whole.
// A writer killed between the write and the rename of a save leaves its temporary file, and one
// killed after a commit the audio files the new state no longer names; the next writer removes
// such files, and nothing else.
TEST(state_file_load, the_next_writer_removes_what_a_killed_save_left) {
    temp_dir dir;
    program p(dir.path(), [] { return 1700000000; });
    ASSERT_TRUE(save_state(p));
    // The temporary names end in a number, and the saved state names no audio file, so afl000.aud
    // is an orphan.
    const std::vector<std::string> stale = {"qorlum.tmp.4242", "qorlum.bak.17",
                                            "qorlum.devices.tmp.9", "afl000.aud"};
    // Near misses: a suffix that is no number, a longer stem, and an audio name that has to stay.
    // The backup comes from the save above.
    const std::vector<std::string> kept = {"qorlum.tmp.notes", "qorlum.tmpx.1", "afl200.aud",
                                           "qorlum.bak"};
    for (const auto& name : stale) {
        raw_file f = raw_file::create(dir / name);
        ASSERT_TRUE(f && f.write_all(std::vector<std::uint8_t>(10, 1)));
    }
    // Leaves out kept[3]: the save has already made "qorlum.bak", and creating it here would
    // replace a valid backup with filler.
    for (const auto& name : {kept[0], kept[1], kept[2]}) {
        raw_file f = raw_file::create(dir / name);
        ASSERT_TRUE(f && f.write_all(std::vector<std::uint8_t>(10, 2)));
    }
    program reader(dir.path(), [] { return 1700000000; });
    load_state(reader); // a reader removes nothing
    for (const auto& name : stale) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    program writer(dir.path(), [] { return 1700000000; });
    // Loading with the intent to write is what triggers the cleanup; the plain load above saw the
    // same files and left them.
    load_state_to_write(writer);
    for (const auto& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
}

TEST(state_file_backup, keeps_the_last_good_file) {
    temp_dir dir;
    program p(dir.path(), fixed_now);
    test::fill_program(p, 1, 0, 0, 1);
    ASSERT_TRUE(save_state(p));
    const bytes_t a = encode_state(p);
    EXPECT_EQ(test::read_bytes(dir / state_backup_name), a) << "the first save makes one too";

    // The second save moves the good file of the first into the backup.
    test::fill_program(p, 3, 1, 0, 2);
    ASSERT_TRUE(save_state(p));
    const bytes_t b = encode_state(p);
    EXPECT_EQ(test::read_bytes(dir / state_file_name), b);
    EXPECT_EQ(test::read_bytes(dir / state_backup_name), a);

    // 100 bytes is less than the 506 a state file needs even when empty, so this cannot pass as
    // whole.
    bytes_t torn(b.begin(), b.begin() + 100);
    test::write_bytes(dir / state_file_name, torn);
    state_origin origin;
    EXPECT_EQ(loaded(dir.path(), &origin), a);
    EXPECT_EQ(origin, state_origin::backup);

    // The program still holds its state in memory, so it can save over the torn file. The backup
    // must stay at the first state, since it is the only good copy until the new file is in place.
    test::fill_program(p, 2, 2, 2, 3);
    ASSERT_TRUE(save_state(p));
    EXPECT_EQ(test::read_bytes(dir / state_file_name), encode_state(p));
    EXPECT_EQ(test::read_bytes(dir / state_backup_name), a); // the torn file did not replace it
    EXPECT_FALSE(fs::exists(per_process_name(dir / state_temp_name)));
}

// Permissions do not bind root: run as root, the save goes to a child process that has given
// its privileges up (user and group nobody), so the directory's mode binds it.
bool save_without_privileges(program& p) {
    if (::geteuid() != 0) {
        return save_state(p);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        ::_exit(save_state(p) ? 0 : 1);
    }
    // The child's exit code carries the result: 0 for a save that worked, 1 for one that failed, 3
    // when the privileges could not be dropped. It leaves through _exit(), so no test cleanup runs
    // twice.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run the unprivileged save";
        // The caller expects the save to fail, so true cannot pass for the expected result.
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "cannot give up root";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class blocker { temp_is_directory, disk_full, read_only_directory };

struct blocked_case {
    const char* name;
    blocker how;
};

class blocked_save : public testing::TestWithParam<blocked_case> {};

// A save that cannot write its new file fails and leaves the old file and backup as they were.
TEST_P(blocked_save, leaves_the_old_file_whole) {
    const auto& c = GetParam();
    temp_dir dir;
    program p(dir.path(), fixed_now);
    test::fill_program(p, 2, 1, 1, 4);
    ASSERT_TRUE(save_state(p));
    const bytes_t before = encode_state(p);

    switch (c.how) {
    case blocker::temp_is_directory:
        // The temporary name depends on the process, so the obstacle is found only by a save made
        // in this same process. The directory case below plants nothing and can therefore use a
        // child.
        fs::create_directory(per_process_name(dir / state_temp_name));
        break;
    case blocker::disk_full:
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full";
        }
        fs::create_symlink("/dev/full", per_process_name(dir / state_temp_name));
        break;
    case blocker::read_only_directory:
        // No one gets write permission, so no file can be created or renamed here. Others may
        // still read and enter, because the child that gave up root reaches the directory as one
        // of them.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        break;
    }
    // Far larger than the first state, 3532 bytes against 708, so a file written even in part
    // would differ from the old one.
    test::fill_program(p, 40, 8, 6, 5);
    EXPECT_FALSE(c.how == blocker::read_only_directory ? save_without_privileges(p)
                                                       : save_state(p));
    // Write permission comes back before the checks and the end of the test, as the directory's
    // entries cannot be removed without it.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::read_bytes(dir / state_file_name), before);
    // The first save made a backup of its own state, so file and backup both equal the same bytes
    // here.
    EXPECT_EQ(test::read_bytes(dir / state_backup_name), before) << "the backup is as it was";
    EXPECT_EQ(loaded(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    ways, blocked_save,
    testing::Values(blocked_case{"temp_is_directory", blocker::temp_is_directory},
                    blocked_case{"disk_full", blocker::disk_full},
                    blocked_case{"read_only_directory", blocker::read_only_directory}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
