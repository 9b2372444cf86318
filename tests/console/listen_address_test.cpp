// --listen: numeric addresses only, and which of them are this machine's loopback.
#include "listen_address.h"

#include <gtest/gtest.h>

namespace qorlum::console {
namespace {

struct listen_case {
    const char* text;
    bool taken;
    // Compared only when `taken` is true; the refused rows just hold false here.
    bool loopback;
};

const listen_case kCases[] = {
    {"127.0.0.1:8470", true, true},   {"127.8.9.10:1", true, true},
    {"[::1]:8470", true, true},       {"0.0.0.0:8470", true, false},
    {"192.168.1.20:80", true, false}, {"[::]:8470", true, false},
    {"localhost:8470", false, false}, {"127.0.0.1", false, false},
    {"127.0.0.1:0", false, false},    {"127.0.0.1:65536", false, false},
    {"127.0.0.1:84x", false, false},  {"::1:8470", false, false},
    {":8470", false, false},
};

class listen_address_cases : public testing::TestWithParam<listen_case> {};

TEST_P(listen_address_cases, parse) {
    const listen_case& c = GetParam();
    const auto got = parse_listen(c.text);
    // A mismatch ends the case here, so each std::get below finds the alternative it names.
    ASSERT_EQ(std::holds_alternative<listen_address>(got), c.taken) << c.text;
    if (c.taken) {
        EXPECT_EQ(std::get<listen_address>(got).loopback, c.loopback) << c.text;
    } else {
        // A refusal carries its message as a string, which must show the expected form.
        EXPECT_NE(std::get<std::string>(got).find("HOST:PORT"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, listen_address_cases, testing::ValuesIn(kCases));

} // namespace
} // namespace qorlum::console
