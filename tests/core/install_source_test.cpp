// The load source an installation records: the drive it was started from, or its directory,
// which is never cut to fit the block.
#include "install/install_places.h"

#include "core/install_support.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

namespace fs = std::filesystem;

struct source_case {
    const char* name;
    const char* installer_dir; // relative to the ground's directory
    std::uint8_t kind;
    std::uint8_t drive;
    const char* directory; // "@" stands for the ground's directory
};

// The name floppy01 begins like drive A's floppy0, so the match has to go by whole path components
// and not by a string prefix.
const source_case kSources[] = {
    {"drive_a", "floppy0", source_disk, 0, ""},
    {"inside_drive_a", "floppy0/sub", source_disk, 0, ""},
    {"drive_b", "floppy1", source_disk, 1, ""},
    {"drive_b_spelt_with_dots", "floppy1/x/..", source_disk, 1, ""},
    {"next_to_a_drive", "floppy01", source_pack_file, 0, "@/floppy01/"},
    {"plain_directory", "download", source_pack_file, 0, "@/download/"},
    {"the_installation_itself", "data/qorlum", source_pack_file, 0, "@/data/qorlum/"},
};

class install_source_case : public ::testing::TestWithParam<source_case> {};

TEST_P(install_source_case, records_where_it_came_from) {
    test::install_ground g;
    const fs::path dir = g.dir / GetParam().installer_dir;
    fs::create_directories(dir);
    const load_source_block b = install_source(dir, g.places.directory, g.drives);
    std::string expected = GetParam().directory;
    // The ground is a fresh temporary directory, so a row cannot hold its path. With the ground at
    // /tmp/g, "@/download/" becomes "/tmp/g/download/". canonical resolves symbolic links on the
    // way, so the comparison is with the resolved path.
    if (!expected.empty() && expected[0] == '@') {
        expected = fs::canonical(g.dir.path()).string() + expected.substr(1);
    }
    // Beyond the limit install_source does not record the absolute path, as the tests of long
    // directories below show, so this table's expectation would not apply.
    if (expected.size() > source_directory_limit) {
        GTEST_SKIP() << "the temporary directory's path is too long for this case";
    }
    EXPECT_EQ(b.source_kind, GetParam().kind);
    EXPECT_EQ(b.source_drive, GetParam().drive);
    EXPECT_EQ(text_of(b.source_directory), expected);
}

INSTANTIATE_TEST_SUITE_P(sources, install_source_case, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(install_source_test, a_long_directory_is_stored_relative_to_the_installation) {
    test::install_ground g;
    const fs::path dir = g.dir / "data" / "long-name-to-pass" / "the-limit";
    fs::create_directories(dir);
    const load_source_block b = install_source(dir, g.places.directory, g.drives);
    EXPECT_EQ(b.source_kind, source_pack_file);
    // The absolute form is the ground's path plus 34 characters. The relative one, counted from
    // data/qorlum, is 31 wherever the ground lies.
    EXPECT_EQ(text_of(b.source_directory), "../long-name-to-pass/the-limit/");
    // Nothing in this test creates data/qorlum, and canonical needs each component to exist, so
    // the ".." is applied through parent_path.
    EXPECT_EQ(fs::canonical(g.places.directory.parent_path() / "long-name-to-pass" / "the-limit"),
              fs::canonical(dir));
}

TEST(install_source_test, a_directory_too_long_either_way_is_the_installation) {
    test::install_ground g;
    // The relative form would be "../../", the name and a slash, 67 characters, and the absolute
    // one the ground's path plus 62. With neither short enough, the block names the installation
    // itself.
    const fs::path dir = g.dir / std::string(60, 'd');
    fs::create_directories(dir);
    const load_source_block b = install_source(dir, g.places.directory, g.drives);
    EXPECT_EQ(b.source_kind, source_pack_file);
    EXPECT_EQ(text_of(b.source_directory), "./");
}

} // namespace
} // namespace qorlum
