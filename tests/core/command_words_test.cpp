// The table's one word checker: an option's value as the next word or after '=', "--" ending
// the options, and the words of a checked command line going back out (to a running player)
// so that checking them again gives the same command.
#include "control/command_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qorlum {
namespace {

// A row shaped as the tool's are: a word, a valued option, a typed one, a switch and a
// display switch.
const command_row& sample_row() {
    static const command_row row{
        "sample",
        {"sample DIR FILE [--name TEXT] [--level N] [--watch] [--json]"},
        "a row for the checker",
        "",
        {{"--name", "TEXT", "a name"},
         {"--level", "N", "a level", value_type::integer, 0, 100},
         {"--watch", "", "a switch", value_type::none},
         {.flag = "--json", .help = "as JSON", .type = value_type::none, .shapes_output = true},
         {"--at", "TIME", "a time", value_type::time, 0, INT32_MAX},
         {"--for", "N", "a duration", value_type::duration, 1, 86400}},
        {{.words = {{"DIR"}, {"FILE"}},
          .options = {"--name", "--level", "--watch", "--json", "--at", "--for"},
          .writes = true,
          .writes_with_options_only = true}}};
    return row;
}

struct words_case {
    const char* name;
    std::vector<std::string> given;
    bool accepted;
    std::vector<std::string> words = {};    // the words as checked
    std::string option = {};                // an option whose value is checked
    std::vector<std::string> values = {};   // its values
    error_code refusal = error_code::usage; // when refused
};

void PrintTo(const words_case& c, std::ostream* os) {
    *os << c.name;
}

const words_case kCases[] = {
    {"value_as_next_word", {"d", "f", "--name", "Shop"}, true, {"d", "f"}, "--name", {"Shop"}},
    {"value_after_equals", {"d", "f", "--name=Shop"}, true, {"d", "f"}, "--name", {"Shop"}},
    {"equals_inside_the_value", {"d", "f", "--name=a=b"}, true, {"d", "f"}, "--name", {"a=b"}},
    {"empty_value_after_equals", {"d", "f", "--name="}, true, {"d", "f"}, "--name", {""}},
    {"value_that_starts_with_a_dash",
     {"d", "f", "--name", "-x"},
     true,
     {"d", "f"},
     "--name",
     {"-x"}},
    {"typed_value_after_equals", {"--level=40", "d", "f"}, true, {"d", "f"}, "--level", {"40"}},
    {"typed_value_after_equals_checked",
     {"d", "f", "--level=400"},
     false,
     {},
     {},
     {},
     error_code::bad_number},
    {"switch_refuses_a_value", {"d", "f", "--watch=yes"}, false},
    {"twice_once_with_equals", {"d", "f", "--name=a", "--name", "b"}, false},
    {"unknown_flag_with_equals_refused", {"d", "--nothing=1"}, false},
    {"unknown_flag_refused", {"d", "f", "--lvel", "4"}, false},
    {"unknown_short_flag_refused", {"d", "f", "-x"}, false},
    {"negative_number_is_a_word", {"d", "-5"}, true, {"d", "-5"}},
    {"double_dash_ends_the_options", {"d", "--", "--name"}, true, {"d", "--name"}},
    {"double_dash_then_a_dash_word",
     {"--name", "x", "--", "-f.wav", "d"},
     true,
     {"-f.wav", "d"},
     "--name",
     {"x"}},
    {"second_double_dash_is_a_word", {"d", "--", "--"}, true, {"d", "--"}},
    {"double_dash_alone_leaves_no_word", {"d", "f", "--"}, true, {"d", "f"}},
    {"dash_is_a_word", {"d", "-"}, true, {"d", "-"}},
    {"value_missing_at_the_end", {"d", "f", "--name"}, false},
    // A time or a duration goes on as its seconds (the expected ones are GNU date's).
    {"time_in_iso_8601",
     {"d", "f", "--at", "2027-01-05T10:00+01:00"},
     true,
     {"d", "f"},
     "--at",
     {"1799139600"}},
    {"time_as_epoch", {"d", "f", "--at=1799139600"}, true, {"d", "f"}, "--at", {"1799139600"}},
    {"time_refused", {"d", "f", "--at", "soon"}, false, {}, {}, {}, error_code::bad_value},
    {"time_before_the_range",
     {"d", "f", "--at", "1970-01-01T00:00:00+01:00"},
     false,
     {},
     {},
     {},
     error_code::bad_number},
    {"duration_with_a_unit", {"d", "f", "--for", "10m"}, true, {"d", "f"}, "--for", {"600"}},
    {"duration_past_the_range", {"d", "f", "--for=2d"}, false, {}, {}, {}, error_code::bad_number},
    {"duration_refused", {"d", "f", "--for", "10 m"}, false, {}, {}, {}, error_code::bad_value},
    {"value_not_taken_past_double_dash",
     {"d", "f", "--name", "--"},
     true,
     {"d", "f"},
     "--name",
     {"--"}},
};

class word_checker : public testing::TestWithParam<words_case> {};

TEST_P(word_checker, checks_the_words_as_a_command_line_means_them) {
    const words_case& c = GetParam();
    auto checked = check_words(sample_row(), c.given);
    if (!c.accepted) {
        const auto* refused = std::get_if<command_answer>(&checked);
        ASSERT_NE(refused, nullptr) << "accepted";
        EXPECT_EQ(refused->error, c.refusal);
        return;
    }
    const auto* a = std::get_if<command_args>(&checked);
    ASSERT_NE(a, nullptr) << std::get<command_answer>(checked).detail;
    EXPECT_EQ(a->words, c.words);
    if (!c.option.empty()) {
        EXPECT_EQ(a->all(c.option), c.values);
    }
    // The line sent to a running player is checked there again: the same command comes out.
    auto again = check_words(sample_row(), a->line());
    const auto* b = std::get_if<command_args>(&again);
    ASSERT_NE(b, nullptr) << "the line sent on is refused";
    EXPECT_EQ(b->words, a->words);
    EXPECT_EQ(b->options, a->options);
}

INSTANTIATE_TEST_SUITE_P(cases, word_checker, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The words that follow "--" and look like options stay words when the line goes on: a file
// named "--level" must not become the level.
TEST(word_checker, words_like_options_go_on_behind_a_double_dash) {
    auto checked = check_words(sample_row(), {"d", "--", "--level"});
    const auto& a = std::get<command_args>(checked);
    const std::vector<std::string> line = a.line();
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line[line.size() - 3], "--");
    EXPECT_FALSE(a.has("--level"));
}

TEST(word_checker, an_option_that_only_shapes_the_output_does_not_write) {
    struct {
        std::vector<std::string> given;
        bool writes;
    } const cases[] = {
        {{"d", "f"}, false},
        {{"d", "f", "--json"}, false},
        {{"d", "f", "--level=5"}, true},
        {{"d", "f", "--json", "--name", "x"}, true},
    };
    for (const auto& c : cases) {
        const auto checked = check_words(sample_row(), c.given);
        const auto& a = std::get<command_args>(checked);
        EXPECT_EQ(a.writes(), c.writes) << testing::PrintToString(c.given);
    }
}

} // namespace
} // namespace qorlum
