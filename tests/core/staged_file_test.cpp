// The staged file every replacement goes through: the target is the old file or the whole new
// one, and nothing is left beside it, whatever step failed.
#include "temp_dir.h"

#include "library/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorlum {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;

// Drives staged_file, raw_file and rename_into_place against a fresh temporary directory and
// judges the outcome from the disk: file contents, the names left in the directory, and errno. One
// table of obstacles runs the same create, append, commit sequence with a different failing step
// each time. The single tests then cover patching, unique names, resumed downloads, copying from
// an open file and renaming a directory. Staged objects often live in an inner scope, because what
// their destructor leaves behind is part of what is checked.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The view owns nothing. A literal turned into a temporary string lives to the end of the full
// expression, so bytes("x") may be passed straight to a call but not kept in a variable.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Directory iteration has no set order, so the names are sorted to compare equal to a fixed list.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What stands in the way of a replacement of "target" (which holds "old").
enum class obstacle {
    none,
    never_replace,    // the commit may not replace a file that is there
    disk_full,        // the staged name leads to /dev/full: the writes fail
    target_directory, // a directory holding a file has the target's name: the rename fails
    not_committed,    // the staged file is dropped before its commit
};

struct replace_case {
    const char* name;
    obstacle in_the_way;
    // What both commit() and renamed() must report.
    bool committed;
    const char* target_after; // "" for the directory
};

const replace_case kReplaceCases[] = {
    {"replaced", obstacle::none, true, "new content"},
    {"never_replaces", obstacle::never_replace, false, "old"},
    {"disk_full", obstacle::disk_full, false, "old"},
    {"rename_refused", obstacle::target_directory, false, ""},
    {"dropped", obstacle::not_committed, false, "old"},
};

class staged_replacement : public testing::TestWithParam<replace_case> {};

TEST_P(staged_replacement, leaves_the_old_file_or_the_whole_new_one_and_nothing_beside) {
    const replace_case& c = GetParam();
    temp_dir dir;
    const fs::path target = dir / "target";
    const fs::path staged = dir / "target.tmp.1";
    if (c.in_the_way == obstacle::target_directory) {
        fs::create_directory(target);
        // The file inside lets the test see that the refused rename left the directory's content
        // alone.
        write_text(target / "inside", "x");
    } else {
        write_text(target, "old");
    }
    if (c.in_the_way == obstacle::disk_full) {
        if (!fs::exists("/dev/full")) {
            GTEST_SKIP() << "no /dev/full";
        }
        // The link is planted before create(), which must still succeed: the failure has to come
        // from the appends.
        fs::create_symlink("/dev/full", staged);
    }
    {
        // The inner scope ends the staged file's life before the directory is listed, so cleanup
        // by the destructor counts too.
        auto file = staged_file::create(target, staged);
        ASSERT_TRUE(file);
        const bool written = file->append(bytes("new ")) && file->append(bytes("content"));
        EXPECT_EQ(written, c.in_the_way != obstacle::disk_full);
        if (c.in_the_way != obstacle::not_committed) {
            const auto how = c.in_the_way == obstacle::never_replace
                                 ? staged_file::replacing::never
                                 : staged_file::replacing::allowed;
            // Cleared so that an EEXIST found below can only come from the commit.
            errno = 0;
            // In the disk_full case commit() is called although an append has failed, and it must
            // refuse; otherwise a cut file would replace "old".
            EXPECT_EQ(file->commit(how), c.committed);
            EXPECT_EQ(file->renamed(), c.committed);
            if (c.in_the_way == obstacle::never_replace) {
                EXPECT_EQ(errno, EEXIST);
            }
        }
    }
    // Holds for every row: a staged file, or the link to /dev/full, would show up here as a second
    // name.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
    if (c.in_the_way == obstacle::target_directory) {
        EXPECT_EQ(read_text(target / "inside"), "x");
    } else {
        EXPECT_EQ(read_text(target), c.target_after);
    }
}

INSTANTIATE_TEST_SUITE_P(staged_file, staged_replacement, testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 12 bytes become "HEAD1234tail", still 12 long, as write_at() overwrites without moving the
// end. "+more" makes 17, truncate(14) leaves "HEAD1234tail+m", and "!" lands at offset 14, giving
// 15.
TEST(staged_file, a_patch_lands_in_place_and_appends_go_on_at_the_end) {
    temp_dir dir;
    const fs::path target = dir / "pack";
    auto file = staged_file::create(target, per_process_name(dir / "pack.part"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append(bytes("HEAD....tail")));
    ASSERT_TRUE(file->write_at(4, bytes("1234")));
    ASSERT_TRUE(file->append(bytes("+more")));
    ASSERT_TRUE(file->truncate(14));
    ASSERT_TRUE(file->append(bytes("!")));
    EXPECT_EQ(file->size(), 15u);
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read_text(target), "HEAD1234tail+m!");
}

TEST(staged_file, a_new_name_of_its_own_beside_the_target_each_time) {
    temp_dir dir;
    const fs::path target = dir / "entry.sound";
    // Both objects are alive at once for the same target, so the second call has to find a name
    // the first has not taken.
    auto a = staged_file::create_unique(target, ".spool-");
    auto b = staged_file::create_unique(target, ".spool-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(a->path().parent_path(), dir.path());
    EXPECT_EQ(fs::status(a->path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(a->append(bytes("a")) && a->commit());
    ASSERT_TRUE(b->append(bytes("bb")) && b->commit());
    // Each commit replaces the target, so the later one wins.
    EXPECT_EQ(read_text(target), "bb");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"entry.sound"});
}

// Unlike a file from create(), one from resume() stays on disk when its object goes without a
// commit. The next resume() starts at its end: size 3 after "abc", then "def" follows. Only
// discard() removes it here.
TEST(staged_file, a_resumed_download_outlives_its_object_until_discarded) {
    temp_dir dir;
    const fs::path target = dir / "pack.qor";
    const fs::path partial = dir / "pack.part";
    {
        auto first = staged_file::resume(target, partial);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->append(bytes("abc")) && first->flush());
    }
    ASSERT_EQ(read_text(partial), "abc");
    {
        auto again = staged_file::resume(target, partial);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->size(), 3u);
        // No flush() here: the bytes must reach the file through the destructor.
        ASSERT_TRUE(again->append(bytes("def")));
    }
    EXPECT_EQ(read_text(partial), "abcdef");
    auto last = staged_file::resume(target, partial);
    ASSERT_TRUE(last);
    last->discard();
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// From offset 4 the 10-byte source has 6 bytes left, so asking for 8 fails; errno 0 tells this
// early end from a failed system call. A length of -1 copies up to the end, 8 bytes from offset 2.
TEST(staged_file, a_copy_from_a_source_that_ends_early_fails_with_no_error_number) {
    temp_dir dir;
    write_text(dir / "source", "0123456789");
    raw_file source = raw_file::open_read(dir / "source");
    ASSERT_TRUE(source.seek(4));
    auto file = staged_file::create(dir / "copy", dir / "copy.tmp");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->append_from(source, 8));
    EXPECT_EQ(errno, 0);
    ASSERT_TRUE(source.seek(2));
    auto whole = staged_file::create(dir / "rest", dir / "rest.tmp");
    ASSERT_TRUE(whole && whole->append_from(source, -1) && whole->commit());
    EXPECT_EQ(read_text(dir / "rest"), "23456789");
}

TEST(staged_file, a_directory_written_beside_its_place_is_renamed_into_it) {
    temp_dir dir;
    fs::create_directory(dir / ".disk1.part");
    write_text(dir / ".disk1.part" / "file", "x");
    ASSERT_TRUE(rename_into_place(dir / ".disk1.part", dir / "disk1"));
    EXPECT_EQ(read_text(dir / "disk1" / "file"), "x");
    // A missing source must fail with the system's own error number still in errno.
    EXPECT_FALSE(rename_into_place(dir / "missing", dir / "disk2"));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace qorlum
