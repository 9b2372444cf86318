// The installer's and the uninstaller's boxes carry their own caption, and say the failure line
// as a sentence: a capital first, a full stop last.
#include "install_box.h"

#include "errors/error_table.h"

#include <gtest/gtest.h>

#include <string>

namespace qorlum::ui {
namespace {

TEST(install_box, each_procedure_has_its_own_caption) {
    EXPECT_EQ(install_caption(install_procedure::install), "Qor Lumora Setup");
    EXPECT_EQ(install_caption(install_procedure::uninstall), "Qor Lumora Uninstall");
    EXPECT_NE(install_caption(install_procedure::install), "On Hold Messages");
}

struct box_text_case {
    const char* name;
    const char* line;
    const char* box;
};

void PrintTo(const box_text_case& c, std::ostream* os) {
    *os << c.name;
}

const box_text_case kBoxTexts[] = {
    {"lower_case_line",
     "the installer is damaged (its initial pack: a sound of the pack is damaged (checksum)): "
     "/tmp/lumsetup; fetch the installer again",
     "The installer is damaged (its initial pack: a sound of the pack is damaged (checksum)): "
     "/tmp/lumsetup; fetch the installer again."},
    {"already_a_sentence", "Nothing to do.", "Nothing to do."},
    {"a_path_first", "/x/qorlumr.desktop belongs to another program; move it away",
     "/x/qorlumr.desktop belongs to another program; move it away."},
    {"empty", "", ""},
};

class install_box_lines : public testing::TestWithParam<box_text_case> {};

// A refused lock says what a command says for it (qorlum-tool: cannot lock the installation:
// ...), so the box and the command line read alike.
TEST(install_box, a_refused_lock_reads_as_the_command_line_says_it) {
    const std::string line =
        error_line(error_code::locked, "a player is running in /srv/moh; close it first");
    EXPECT_EQ(line,
              "cannot lock the installation: a player is running in /srv/moh; close it first");
    EXPECT_EQ(install_box_text(line).toStdString(),
              "Cannot lock the installation: a player is running in /srv/moh; close it first.");
}

TEST_P(install_box_lines, starts_with_a_capital_and_ends_with_a_stop) {
    EXPECT_EQ(install_box_text(GetParam().line).toStdString(), GetParam().box);
}

INSTANTIATE_TEST_SUITE_P(lines, install_box_lines, testing::ValuesIn(kBoxTexts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::ui
