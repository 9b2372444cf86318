// The one error table: every code has its row in the enum's order, with a name the control
// socket can send and read back, a text of its own, advice and an exit status a command may end
// with; module error types map onto codes of the table.
#include "errors/error_table.h"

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
        EXPECT_TRUE(row.exit_status == exit_none || row.exit_status == exit_usage)
            << "a failure never exits " << row.exit_status;
        EXPECT_TRUE(names.insert(row.name).second) << "the name repeats";
        EXPECT_TRUE(texts.insert(row.text).second) << "the text repeats";
        EXPECT_EQ(error_named(row.name), code) << "the name does not read back";
        EXPECT_EQ(row.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos);
    }
    EXPECT_FALSE(error_named("no_such_code"));
    EXPECT_FALSE(error_named(""));
}

} // namespace
} // namespace qorlum
