// Sizes on the command line (--cache-size): a number of bytes with an optional unit.
#include "text/command_words.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

struct size_case {
    const char* text;
    std::optional<std::int64_t> bytes;
};

void PrintTo(const size_case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class byte_size : public testing::TestWithParam<size_case> {};

const size_case kCases[] = {
    {"0", 0},
    {"4096", 4096},
    {"512B", 512},
    {"500M", 500ll << 20},
    {"2G", 2ll << 30},
    {"2g", 2ll << 30},
    {"2GiB", 2ll << 30},
    {"3KB", 3 << 10},
    {"1T", 1ll << 40},
    {"8388607T", 8388607ll << 40}, // the largest that fits 63 bits
    {"8388608T", std::nullopt},    // one more overflows
    {"", std::nullopt},
    {"G", std::nullopt},
    {"-1G", std::nullopt},
    {"1.5G", std::nullopt},
    {"5X", std::nullopt},
    {"5 G", std::nullopt},
    {"5GG", std::nullopt},
};

TEST_P(byte_size, parsed) {
    EXPECT_EQ(parse_byte_size(GetParam().text, 0, INT64_MAX), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(cases, byte_size, testing::ValuesIn(kCases));

TEST(byte_size_range, outside_is_refused) {
    EXPECT_EQ(parse_byte_size("0", 1, INT64_MAX), std::nullopt);
    EXPECT_EQ(parse_byte_size("2K", 1, 1000), std::nullopt);
    EXPECT_EQ(parse_byte_size("1K", 1, 1024), 1024);
}

} // namespace
} // namespace qorlum
