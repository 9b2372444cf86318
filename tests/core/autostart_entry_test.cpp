// The autostart entry: written when absent, left as it is when ours, never touched when someone
// else's; its Exec names the player whatever the player's path holds.
#include "install/autostart_entry.h"

#include "core/install_support.h"
#include "core/library_support.h"
#include "install/installer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace qorlum {
namespace {

using test::read_bytes;
namespace fs = std::filesystem;

// Gives text the type that read_bytes yields, so an entry can be compared with the file byte for
// byte.
test::bytes text_bytes(const std::string& s) {
    return test::bytes(s.begin(), s.end());
}

// Each awkward path with the Exec line the desktop entry rules give it, worked out by hand:
// inside the double quotes '"', '`', '$' and '\' take a backslash and '%' is doubled, then
// every backslash of the value is doubled again.
struct exec_case {
    const char* name;
    const char* path;
    const char* exec_line;
};

// A dollar sign becomes \$ and then \\$; a backslash becomes two and then four; a percent sign is
// doubled once and gets no backslash. The expected lines are raw strings and show the file's
// characters as they are, while the paths use C++ escapes.
const exec_case kPaths[] = {
    {"plain", "/home/shop/.local/share/qorlum/qorlumr",
     R"(Exec="/home/shop/.local/share/qorlum/qorlumr")"},
    {"space", "/home/my shop/qorlum/qorlumr", R"(Exec="/home/my shop/qorlum/qorlumr")"},
    {"quotes", "/srv/\"quoted\"/qorlumr", R"(Exec="/srv/\\"quoted\\"/qorlumr")"},
    {"percent", "/srv/100%/qorlumr", R"(Exec="/srv/100%%/qorlumr")"},
    {"dollar_and_backtick", "/srv/$HOME/`x`/qorlumr", R"(Exec="/srv/\\$HOME/\\`x\\`/qorlumr")"},
    {"backslash", "/srv/back\\slash/qorlumr", R"(Exec="/srv/back\\\\slash/qorlumr")"},
    {"utf8", "/srv/ütf-8 ñame/qorlumr", R"(Exec="/srv/ütf-8 ñame/qorlumr")"},
};

// GoogleTest calls this to print a case's parameter; without it the struct would show as raw
// bytes.
void PrintTo(const exec_case& c, std::ostream* os) {
    *os << c.name;
}

class exec_path : public ::testing::TestWithParam<exec_case> {};

// The reader has to undo both layers of escaping and the doubled percent sign, in the reverse
// order of the writer.
TEST_P(exec_path, reads_back_as_written) {
    const auto text = autostart_entry_text(GetParam().path);
    ASSERT_TRUE(text);
    EXPECT_EQ(desktop_exec_program(*text), std::string(GetParam().path));
}

// The round trip would still pass if writer and reader shared a mistake, so the whole entry is
// also compared with fixed text. A new key or another order of lines fails here.
TEST_P(exec_path, exec_line_is_quoted_as_the_entry_rules_say) {
    const auto text = autostart_entry_text(GetParam().path);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string("[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Qor Lumora on-hold player\n"
                                 "Comment=Plays the on-hold programme to the telephone system\n") +
                         GetParam().exec_line +
                         "\n"
                         "Icon=qorlum\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

// The freedesktop validator is the outside judge: it refuses, for one, a lone '%' as an
// unknown field code, which our own reader would let pass.
TEST_P(exec_path, written_entry_passes_desktop_file_validate) {
    test::temp_dir dir;
    const fs::path entry = dir / "qorlumr.desktop";
    ASSERT_EQ(write_autostart_entry(entry, GetParam().path), std::nullopt);
    const fs::path said = dir / "validate.txt";
    // The awkward path is inside the entry file and not in this command, so its quotes and dollar
    // signs do not reach the shell. Both output streams go to a file for the failure message.
    const int status = std::system(
        ("desktop-file-validate '" + entry.string() + "' > '" + said.string() + "' 2>&1").c_str());
    const auto output = read_bytes(said).value_or(test::bytes{});
    // WEXITSTATUS has a meaning only after a normal exit, hence the order. If the validator is not
    // installed, the shell exits with 127 and the test fails rather than being skipped.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << std::string(output.begin(), output.end());
}

INSTANTIATE_TEST_SUITE_P(paths, exec_path, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks both levels: the text function returns nothing, and the writer reports a reason and
// leaves no file behind.
TEST(autostart_entry_test, a_path_with_a_line_break_cannot_be_written) {
    EXPECT_FALSE(autostart_entry_text("/srv/a\nb/qorlumr"));
    test::temp_dir dir;
    const fs::path entry = dir / "qorlumr.desktop";
    const auto failure = write_autostart_entry(entry, "/srv/a\nb/qorlumr");
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("control character"), std::string::npos) << *failure;
    EXPECT_FALSE(fs::exists(entry)) << "nothing is written for a path it cannot say";
}

// The first Exec belongs to another group and is passed over. In the right group, spaces around
// the equals sign are accepted and the argument --flag is dropped.
TEST(autostart_entry_test, exec_is_read_only_from_the_desktop_entry_group) {
    EXPECT_EQ(desktop_exec_program("[Desktop Action x]\nExec=/other\n[Desktop Entry]\n"
                                   "Name=x\nExec = /usr/bin/qorlumr --flag\n"),
              std::string("/usr/bin/qorlumr"));
    // The key must match as a whole, so ExecX does not count, and neither does a commented line.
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
    // Stays empty when the case has no file, which later picks the check made on the entry's
    // content.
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
    // Asked before the installation, which writes an entry in the absent case and so would change
    // the answer.
    EXPECT_EQ(autostart_state_of(g.places.autostart, player), GetParam().state);

    const auto failure = install_files(g.installer, g.installer.parent_path(), g.places, g.drives);
    EXPECT_EQ(!failure, GetParam().installs) << (failure ? failure->text : "");
    if (before) {
        // The X-Shop-Note line of the case "ours" would be lost if the installer wrote its own
        // text over an entry it recognises.
        EXPECT_EQ(read_bytes(g.places.autostart), before) << "an existing entry is left as it is";
    } else {
        EXPECT_EQ(read_bytes(g.places.autostart), text_bytes(*autostart_entry_text(player)));
    }
    // A refused installation made nothing of its own.
    EXPECT_EQ(fs::exists(player), GetParam().installs);
    // Listing the directory also catches an entry under another name or a temporary file left
    // beside it.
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
