// The one error table: every code has its row in the enum's order, with a name the control
// socket can send and read back, a text of its own, advice and an exit status a command may end
// with; module error types map onto codes of the table.
#include "control/error_mapping.h"
#include "dialogs/edit_arguments.h"
#include "errors/error_table.h"
#include "install/program_tail.h"
#include "library/install_lock.h"
#include "library/raw_file.h"
#include "pack/pack_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qorlum {
namespace {

TEST(error_table, every_code_has_its_whole_row) {
    std::set<std::string_view> names;
    std::set<std::string_view> texts;
    ASSERT_EQ(error_rows().size(), static_cast<std::size_t>(error_code::code_count));
    for (int i = 0; i < static_cast<int>(error_code::code_count); ++i) {
        const auto code = static_cast<error_code>(i);
        const error_row& row = error_of(code);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.code, code) << "row " << i << " is out of the enum's order";
        EXPECT_FALSE(row.name.empty());
        EXPECT_FALSE(row.text.empty());
        EXPECT_FALSE(row.advice.empty());
        EXPECT_TRUE(row.exit_status == exit_none || row.exit_status == exit_usage ||
                    row.exit_status == exit_not_running)
            << "a failure never exits " << row.exit_status;
        EXPECT_TRUE(names.insert(row.name).second) << "the name repeats";
        EXPECT_TRUE(texts.insert(row.text).second) << "the text repeats";
        EXPECT_EQ(error_named(row.name), code) << "the name does not read back";
        EXPECT_EQ(row.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos);
    }
    EXPECT_FALSE(error_named("no_such_code"));
    EXPECT_FALSE(error_named(""));
}

// Where the modules' reasons land in the table: what the user can do differs between a file
// that cannot be read, a pack whose bytes are wrong and an installation that cannot be written.
TEST(error_table, module_errors_map_onto_codes_that_say_what_to_do) {
    for (int i = 1; i < static_cast<int>(pack_error::code_count); ++i) {
        const auto e = static_cast<pack_error>(i);
        SCOPED_TRACE(pack_error_text(e));
        EXPECT_LT(static_cast<int>(error_code_of(e)), static_cast<int>(error_code::code_count));
    }
    EXPECT_EQ(error_code_of(pack_error::not_found), error_code::unreadable_file);
    EXPECT_EQ(error_code_of(pack_error::wrong_marker), error_code::bad_pack);
    EXPECT_EQ(error_code_of(pack_error::sound_checksum), error_code::bad_pack);
    EXPECT_EQ(error_code_of(pack_error::write_failed), error_code::unwritable_file);
    EXPECT_EQ(error_code_of(pack_error::no_free_slot), error_code::too_many_entries);
    EXPECT_EQ(error_code_of(tail_error::unreadable), error_code::unreadable_file);
    EXPECT_EQ(error_code_of(tail_error::not_a_pack), error_code::bad_pack);
    EXPECT_EQ(error_code_of(open_failure::not_a_file), error_code::unreadable_file);
    EXPECT_EQ(error_code_of(lock_refusal{}), error_code::locked);
    EXPECT_EQ(error_code_of(edit_argument_fault{}), error_code::bad_value);
}

} // namespace
} // namespace qorlum
