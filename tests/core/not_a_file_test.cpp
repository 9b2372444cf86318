// Inputs that are not regular files: a FIFO, a directory or a device where the import or the
// state load expects a file is refused at once (a FIFO without a writer would otherwise block
// the player for ever), and the refusal says so.
#include "disk_support.h"
#include "pack_support.h"

#include "import/pack_import.h"
#include "library/raw_file.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qorlum::test {
namespace {

// The last three are the kinds that must be refused as not_a_file. The first two are the controls,
// one that opens and one that fails with a different reason.
enum class kind { regular, missing, fifo, directory, device };

// Puts something of `k` under `path`.
void make(const std::filesystem::path& path, kind k) {
    switch (k) {
    case kind::regular:
        write_file(path, bytes{1, 2, 3});
        break;
    case kind::missing:
        break;
    case kind::fifo:
        // An ASSERT in a helper returns from the helper alone, which is also why `make` must
        // return void. The calling test is marked as failed but carries on.
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case kind::directory:
        std::filesystem::create_directory(path);
        break;
    case kind::device:
        // A link to /dev/null stands in for a device node, which a test without root rights could
        // not create. It also shows that the check applies to what the link leads to.
        std::filesystem::create_symlink("/dev/null", path);
        break;
    }
}

struct open_case {
    const char* name;
    kind what;
    open_failure failure;
};

const open_case kOpenCases[] = {
    {"regular", kind::regular, open_failure::none},
    {"missing", kind::missing, open_failure::not_found},
    {"fifo", kind::fifo, open_failure::not_a_file},
    {"directory", kind::directory, open_failure::not_a_file},
    {"device", kind::device, open_failure::not_a_file},
};

class open_read : public ::testing::TestWithParam<open_case> {};

TEST_P(open_read, takes_only_regular_files) {
    const open_case& c = GetParam();
    temp_dir dir;
    const auto path = dir.path() / "file";
    make(path, c.what);
    // Starts at a value that no row expects, so the comparison below also proves that open_read
    // writes the reason on success, where it must become `none`.
    open_failure why = open_failure::unreadable;
    raw_file f = raw_file::open_read(path, &why);
    EXPECT_EQ(why, c.failure);
    EXPECT_EQ(f.is_open(), c.failure == open_failure::none);
    if (f) {
        // The buffer is larger than the three bytes in the file, so the read must return 3 and not
        // the size it was offered.
        bytes got(8);
        got.resize(f.read(got));
        EXPECT_EQ(got, (bytes{1, 2, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(kinds, open_read, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(open_read, a_missing_directory_on_the_way_is_not_found) {
    temp_dir dir;
    // Starts at `none`, so the test fails if open_read leaves the reason untouched when a
    // directory on the way is missing.
    open_failure why = open_failure::none;
    EXPECT_FALSE(raw_file::open_read(dir.path() / "none" / "file", &why));
    EXPECT_EQ(why, open_failure::not_found);
}

// A missing file is left out because it is reported as not_found, not as not_a_file.
const kind kNotFiles[] = {kind::fifo, kind::directory, kind::device};

class not_a_file : public ::testing::TestWithParam<kind> {};

TEST_P(not_a_file, as_the_pack_is_refused_and_changes_nothing) {
    temp_dir dir;
    pack_program prog(dir.path());
    // The encoded state is taken before the import, so comparing it afterwards covers everything
    // that encode_state writes without naming the fields.
    const bytes before = encode_state(prog.p);
    make(dir.path() / "audpck.qor", GetParam());
    EXPECT_FALSE(begin_import(prog.p));
    EXPECT_EQ(prog.p.import.error, pack_error::not_a_file);
    EXPECT_EQ(encode_state(prog.p), before);
    // symlink_status examines the entry itself without following it, so in the device case it is
    // the link that must still be there.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "audpck.qor")))
        << "what the user put there stays";
}

// The import looks in the installation directory first and then in source_directory. The relative
// "packs" is resolved against the installation, so the good pack lies in inst/packs. The message
// name proves which of the two places was read.
TEST_P(not_a_file, in_the_first_place_lets_the_second_be_imported) {
    temp_dir dir;
    pack_program prog(dir.path() / "inst");
    std::filesystem::create_directories(dir.path() / "inst" / "packs");
    make(dir.path() / "inst" / "audpck.qor", GetParam());
    set_text(prog.p.load_source.source_directory, "packs");
    descriptor d;
    d.messages.emplace();
    d.messages->messages = {message(1, 2, "Second place")};
    write_file(dir.path() / "inst" / "packs" / "audpck.qor", *build_pack(d, sounds_of(d)));
    ASSERT_TRUE(import_all(prog.p));
    EXPECT_EQ(prog.p.messages.items[0].name_text(), "Second place");
}

TEST_P(not_a_file, as_the_state_file_loads_the_defaults) {
    temp_dir dir;
    make(dir.path() / state_file_name, GetParam());
    // The clock is a fixed function, so the result does not depend on the day the test runs.
    program p(dir.path(), [] { return 1800000000; });
    EXPECT_EQ(load_state(p), state_origin::defaults);
}

INSTANTIATE_TEST_SUITE_P(kinds, not_a_file, ::testing::ValuesIn(kNotFiles), [](const auto& info) {
    return std::string(info.param == kind::fifo        ? "fifo"
                       : info.param == kind::directory ? "directory"
                                                       : "device");
});

using disk_not_a_file = disk_fixture;

// Lays out one sound of 2000 samples as a disk set, then puts a FIFO in the place of mes.dat. The
// load must fail at that point: the state stays equal to its earlier encoding and no .aud file
// appears.
TEST_F(disk_not_a_file, descriptor_fifo_is_refused_and_no_audio_file_is_opened) {
    std::mt19937 rng(3);
    const auto sounds = wandering_sounds(rng, {2000});
    const auto disks = *lay_out_disk_set(awaiting(sounds, 1), disk_sounds(sounds),
                                         disk_plan{{{0, 0, disk_sounds(sounds)[0].data.size()}}});
    insert(disks[0]);
    std::filesystem::remove(drive / "mes.dat");
    // mus.dat goes too, so that the FIFO is the one descriptor left on the drive and no regular
    // file can be read in its place.
    std::filesystem::remove(drive / "mus.dat");
    make(drive / "mes.dat", kind::fifo);
    const bytes before = encode_state(*p);
    EXPECT_FALSE(load());
    EXPECT_EQ(p->import.error, pack_error::not_a_file);
    EXPECT_EQ(encode_state(*p), before);
    EXPECT_TRUE(files_ending(".aud").empty());
}

} // namespace
} // namespace qorlum::test
