// The autostart entry: written when absent, left as it is when ours, never touched when someone
// else's; its Exec names the player whatever the player's path holds.
#include "install/autostart_entry.h"

#include "core/install_support.h"
#include "core/library_support.h"
#include "install/installer.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

using test::read_bytes;
namespace fs = std::filesystem;

test::bytes text_bytes(const std::string& s) {
    return test::bytes(s.begin(), s.end());
}

const char* const kPaths[] = {
    "/home/shop/.local/share/qorlum/qorlumr",
    "/home/my shop/qorlum/qorlumr",
    "/srv/\"quoted\"/qorlumr",
    "/srv/100%/qorlumr",
    "/srv/$HOME/`x`/qorlumr",
    "/srv/back\\slash/qorlumr",
    "/srv/ütf-8 ñame/qorlumr",
};

class exec_path : public ::testing::TestWithParam<const char*> {};

TEST_P(exec_path, reads_back_as_written) {
    const auto text = autostart_entry_text(GetParam());
    ASSERT_TRUE(text);
    EXPECT_EQ(desktop_exec_program(*text), std::string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(paths, exec_path, ::testing::ValuesIn(kPaths));

TEST(autostart_entry_test, a_path_with_a_line_break_cannot_be_written) {
    EXPECT_FALSE(autostart_entry_text("/srv/a\nb/qorlumr"));
}

TEST(autostart_entry_test, exec_is_read_only_from_the_desktop_entry_group) {
    EXPECT_EQ(desktop_exec_program("[Desktop Action x]\nExec=/other\n[Desktop Entry]\n"
                                   "Name=x\nExec = /usr/bin/qorlumr --flag\n"),
              std::string("/usr/bin/qorlumr"));
    EXPECT_EQ(desktop_exec_program("[Desktop Entry]\nExecX=/a\n# Exec=/b\n"), std::nullopt);
    EXPECT_EQ(desktop_exec_program(""), std::nullopt);
}

struct entry_case {
    const char* name;
    const char* existing; // nullptr: no file
    autostart_state state;
    bool installs;
};

// "@" stands for the installed player's path.
const entry_case kEntries[] = {
    {"absent", nullptr, autostart_state::absent, true},
    {"ours", "[Desktop Entry]\nType=Application\nExec=\"@\"\nX-Shop-Note=kept\n",
     autostart_state::ours, true},
    {"ours_unquoted", "[Desktop Entry]\nExec=@\n", autostart_state::ours, true},
    {"someone_elses", "[Desktop Entry]\nType=Application\nExec=/usr/bin/qorlumr-other\n",
     autostart_state::foreign, false},
    {"no_exec", "[Desktop Entry]\nType=Application\n", autostart_state::foreign, false},
};

class autostart_case : public ::testing::TestWithParam<entry_case> {};

TEST_P(autostart_case, install_writes_only_where_it_may) {
    test::install_ground g;
    const fs::path player = g.places.directory / "qorlumr";
    std::optional<test::bytes> before;
    if (GetParam().existing != nullptr) {
        std::string text = GetParam().existing;
        if (const auto at = text.find('@'); at != std::string::npos) {
            text.replace(at, 1, player.string());
        }
        fs::create_directories(g.places.autostart.parent_path());
        test::write_bytes(g.places.autostart, text_bytes(text));
        before = read_bytes(g.places.autostart);
    }
    EXPECT_EQ(autostart_state_of(g.places.autostart, player), GetParam().state);

    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    EXPECT_EQ(!failure, GetParam().installs) << (failure ? failure->text : "");
    if (before) {
        EXPECT_EQ(read_bytes(g.places.autostart), before) << "an existing entry is left as it is";
    } else {
        EXPECT_EQ(read_bytes(g.places.autostart), text_bytes(*autostart_entry_text(player)));
    }
    // A refused installation made nothing of its own.
    EXPECT_EQ(fs::exists(player), GetParam().installs);
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(g.places.autostart.parent_path())) {
        entries.push_back(e.path().filename());
    }
    EXPECT_EQ(entries, std::vector<fs::path>{"qorlumr.desktop"}) << "never a second entry";
}

INSTANTIATE_TEST_SUITE_P(entries, autostart_case, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
