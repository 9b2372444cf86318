// The player's menu entry and icon in the user's data directory: written at install, replaced
// at a reinstall, left alone when the entry is another program's, removed at uninstall only
// when the entry is the player's.
#include "install/menu_entry.h"

#include "core/library_support.h"
#include "install/autostart_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace qorlum {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> icon{'<', 's', 'v', 'g', '/', '>'};

struct menu_case {
    const char* name;
    const char* entry_before; // the entry's content before the install; nullptr: none
    bool installed;           // the player's entry and icon are there after the install
    bool removed;             // and gone after the uninstall
};

void PrintTo(const menu_case& c, std::ostream* os) {
    *os << c.name;
}

const menu_case kMenuCases[] = {
    {"fresh", nullptr, true, true},
    {"reinstall_over_its_own", "", true, true}, // "" stands for the player's own entry
    {"another_programs_entry",
     "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n", false, false},
};

class menu_entry_test : public testing::TestWithParam<menu_case> {};

TEST_P(menu_entry_test, installs_and_removes_only_its_own) {
    test::temp_dir dir;
    const menu_places places = menu_places_under(dir.path() / "data");
    const fs::path player = dir.path() / "inst" / "qorlumr";
    std::vector<std::uint8_t> before;
    if (const char* text = GetParam().entry_before) {
        const std::string content = *text != '\0' ? std::string(text) : *menu_entry_text(player);
        before.assign(content.begin(), content.end());
        fs::create_directories(places.entry.parent_path());
        test::write_bytes(places.entry, before);
    }

    EXPECT_FALSE(install_menu_entry(places, player, icon));
    if (GetParam().installed) {
        EXPECT_EQ(autostart_state_of(places.entry, player), autostart_state::ours);
        const auto text = test::read_bytes(places.entry);
        ASSERT_TRUE(text);
        const std::string entry(text->begin(), text->end());
        EXPECT_NE(entry.find("Icon=qorlum\n"), std::string::npos);
        EXPECT_NE(entry.find("Categories="), std::string::npos);
        EXPECT_EQ(entry.find("Autostart"), std::string::npos);
        EXPECT_EQ(test::read_bytes(places.icon), icon);
    } else {
        EXPECT_EQ(test::read_bytes(places.entry), before);
        EXPECT_FALSE(fs::exists(places.icon));
    }

    EXPECT_TRUE(remove_menu_entry(places, player).empty());
    EXPECT_EQ(fs::exists(places.entry), !GetParam().removed);
    EXPECT_FALSE(fs::exists(places.icon));
}

INSTANTIATE_TEST_SUITE_P(cases, menu_entry_test, testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(menu_entry_test, places_lie_under_the_data_home) {
    const menu_places places = menu_places_under("/home/shop/.local/share");
    EXPECT_EQ(places.entry, "/home/shop/.local/share/applications/qorlumr.desktop");
    EXPECT_EQ(places.icon, "/home/shop/.local/share/icons/hicolor/scalable/apps/qorlum.svg");
}

} // namespace
} // namespace qorlum
