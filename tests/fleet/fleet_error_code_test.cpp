// The fleet's failures carry a code of the one error table, so the tool's line and exit status
// come from its row: a file that does not parse is told from a signature that does not hold.
#include "fleet/channel_index.h"
#include "fleet/minisign.h"
#include "fleet/shop_report.h"
#include "fleet/subscription.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace qorlum::fleet {
namespace {

// Each row pairs a callable that provokes one failure with the code it must carry. The call waits
// until the test body runs fail, so nothing is parsed while the table is built. An empty optional
// means that nothing failed, and the test rejects that.
struct code_case {
    const char* name;
    std::function<std::optional<fleet_error>()> fail;
    error_code expected;
};

// Copies the error, so what a row returns does not depend on the result, which is a temporary in
// the calling lambda. It also brings results of different types to the one return type the table
// needs.
template <typename T> std::optional<fleet_error> failure(const result<T>& r) {
    const fleet_error* e = error_of(r);
    return e ? std::optional<fleet_error>(*e) : std::nullopt;
}

const code_case kCases[] = {
    {"index_not_json", [] { return failure(parse_index("[1, 2]")); }, error_code::bad_channel},
    {"subscription_of_another_format", [] { return failure(parse_subscription("{}")); },
     error_code::bad_channel},
    {"report_not_an_object", [] { return failure(parse_report("42")); }, error_code::bad_channel},
    {"public_key_of_nothing", [] { return failure(parse_public_key("hello\n")); },
     error_code::bad_value},
    {"signature_of_nothing",
     [] {
         const auto key =
             parse_public_key("untrusted comment: minisign public key\n"
                              "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n");
         // A refused key must not pass for a refused signature, so this row then reports no
         // failure and the test stops at its ASSERT_TRUE.
         if (error_of(key)) {
             return std::optional<fleet_error>();
         }
         const std::string message = "m";
         return failure(verify_message(std::get<public_key>(key),
                                       {reinterpret_cast<const std::uint8_t*>(message.data()), 1},
                                       "not a signature"));
     },
     error_code::bad_signature},
};

class fleet_error_code : public testing::TestWithParam<code_case> {};

TEST_P(fleet_error_code, names_the_row_that_says_what_to_do) {
    const auto e = GetParam().fail();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, GetParam().expected) << e->what;
    EXPECT_FALSE(e->what.empty());
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(fleet, fleet_error_code, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::fleet
