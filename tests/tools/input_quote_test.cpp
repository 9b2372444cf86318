// User input in error lines: at most 60 characters of it, in quotes, on one line.
#include "text/input_quote.h"
#include "tool_libraries.h"

#include <gtest/gtest.h>

namespace qorlum::tool {
namespace {

// `expected` is the whole result, with the surrounding quotes and any escapes.
struct quote_case {
    const char* name;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw members.
void PrintTo(const quote_case& c, std::ostream* os) {
    *os << c.name;
}

class quoted_input_cases : public testing::TestWithParam<quote_case> {};

TEST_P(quoted_input_cases, quotes_at_most_60_characters) {
    EXPECT_EQ(quoted_input(GetParam().input), GetParam().expected);
}

const std::string sixty(60, 'a');

// A cut text gets its three dots inside the closing quote, beyond the 60 characters. The NUL case
// passes its length of 3, since a string built from the bare literal would end at the NUL. Control
// characters come out as \x and two hex digits, with capital letters.
INSTANTIATE_TEST_SUITE_P(
    cases, quoted_input_cases,
    testing::Values(quote_case{"empty", "", "\"\""}, quote_case{"short", "Welcome", "\"Welcome\""},
                    quote_case{"exactly_60", sixty, "\"" + sixty + "\""},
                    quote_case{"61_is_cut", sixty + "b", "\"" + sixty + "...\""},
                    quote_case{"newline_and_tab", "a\nb\tc", "\"a\\x0Ab\\x09c\""},
                    quote_case{"nul", std::string("a\0b", 3), "\"a\\x00b\""},
                    // 60 characters of two bytes each: counted as characters, never split
                    quote_case{"multibyte_counted_as_characters",
                               [] {
                                   // 61 characters make 122 bytes, one character over the limit.
                                   std::string s;
                                   for (int i = 0; i < 61; ++i) {
                                       s += "\xC3\xA9";
                                   }
                                   return s;
                               }(),
                               [] {
                                   // The 60 characters kept are 120 bytes; a limit counted in
                                   // bytes would stop after 30 of them.
                                   std::string s = "\"";
                                   for (int i = 0; i < 60; ++i) {
                                       s += "\xC3\xA9";
                                   }
                                   return s + "...\"";
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::tool
