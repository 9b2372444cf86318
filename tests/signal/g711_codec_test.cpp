// G.711 through the one codec: golden codes of both laws in both directions, the same bytes
// whatever the blocks an encoder is handed, and the round trip a phone line makes.
#include "g711_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qorlum::signal {
namespace {

struct golden {
    const char* name;
    g711_law law;
    std::int16_t sample;
    std::uint8_t code;
    std::int16_t decoded;
};

// Values of the G.711 tables: silence, the ends of the range, and a step of the first segment
// (mu-law) or of the fifth (A-law, where 0 decodes to the middle of its first step).
constexpr golden kCases[] = {
    {"mu_silence", g711_law::mu, 0, 0xFF, 0},
    {"mu_first_step", g711_law::mu, 8, 0xFE, 8},
    {"mu_first_step_negative", g711_law::mu, -8, 0x7E, -8},
    {"mu_top", g711_law::mu, 32767, 0x80, 32124},
    {"mu_bottom", g711_law::mu, -32768, 0x00, -32124},
    {"a_silence", g711_law::a, 0, 0xD5, 8},
    {"a_silence_negative", g711_law::a, -1, 0x55, -8},
    {"a_fifth_segment", g711_law::a, 4096, 0x85, 4224},
    {"a_top", g711_law::a, 32767, 0xAA, 32256},
    {"a_bottom", g711_law::a, -32768, 0x2A, -32256},
};

class g711_golden : public ::testing::TestWithParam<golden> {};

TEST_P(g711_golden, encodes_and_decodes_the_table_values) {
    const golden& c = GetParam();
    std::string why;
    auto encoder = g711_encoder::make(c.law, 8000, why);
    ASSERT_NE(encoder, nullptr) << why;
    std::string bytes;
    const std::int16_t in[] = {c.sample};
    ASSERT_TRUE(encoder->encode(in, bytes));
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), c.code);

    const std::uint8_t code[] = {c.code};
    const auto decoded = g711_decode(c.law, 8000, code);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0], c.decoded);
}

INSTANTIATE_TEST_SUITE_P(cases, g711_golden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::int16_t> ramp(std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
    }
    return v;
}

TEST(g711_codec, blocks_of_any_size_give_the_bytes_of_one_block) {
    const auto in = ramp(5000);
    for (const g711_law law : {g711_law::mu, g711_law::a}) {
        std::string why;
        auto whole = g711_encoder::make(law, 16000, why);
        auto pieces = g711_encoder::make(law, 16000, why);
        ASSERT_TRUE(whole && pieces);
        std::string at_once;
        std::string in_blocks;
        ASSERT_TRUE(whole->encode(in, at_once));
        for (std::size_t at = 0, size = 1; at < in.size(); at += size, size = size * 3 + 1) {
            const std::span<const std::int16_t> all(in);
            ASSERT_TRUE(pieces->encode(all.subspan(at, std::min(size, in.size() - at)), in_blocks));
        }
        EXPECT_EQ(at_once.size(), in.size());
        EXPECT_EQ(in_blocks, at_once);
    }
}

TEST(g711_codec, a_round_trip_is_what_the_decoder_gives_for_the_encoded_bytes) {
    const auto in = ramp(3000);
    std::string why;
    auto encoder = g711_encoder::make(g711_law::mu, 8000, why);
    ASSERT_NE(encoder, nullptr);
    std::string bytes;
    ASSERT_TRUE(encoder->encode(in, bytes));
    const std::vector<std::uint8_t> codes(bytes.begin(), bytes.end());
    const auto decoded = g711_decode(g711_law::mu, 8000, codes);
    const auto round = g711_round_trip(g711_law::mu, 8000, in);
    ASSERT_TRUE(decoded && round);
    EXPECT_EQ(*round, *decoded);
    // G.711 keeps a sample within its step: under 1/16 of the sample's size, plus the first step.
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_LE(std::abs((*round)[i] - in[i]), std::abs(in[i]) / 16 + 16) << "sample " << i;
    }
    EXPECT_TRUE(g711_round_trip(g711_law::mu, 8000, {})->empty());
}

} // namespace
} // namespace qorlum::signal
