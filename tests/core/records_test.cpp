// The 62- and 39-byte record layouts: every field at its offset, little-endian, with its
// signedness, in both directions.
#include "library/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qorlum {
namespace {

// A record with every field zero, so one set field shows up alone in the bytes.
template <class T> T zero_record() {
    // Fields not assigned here, such as id and length, must already default to zero. check_field
    // compares against an array that is zero outside the tested field, so a nonzero default would
    // fail every case that leaves that field alone.
    T r;
    r.commence = 0;
    r.expiry = 0;
    r.to_minute = 0;
    r.from_day = 0;
    r.to_day = 0;
    r.weekdays = 0;
    r.slot = 0;
    // Discarded at compile time for mus_blk, so only mes_blk needs a music_link member.
    if constexpr (std::is_same_v<T, mes_blk>) {
        r.music_link = 0;
    }
    return r;
}

// One row sets one field through `set` and lists just the bytes that field should occupy from
// `offset` on; the rest of the record is expected to be zero.
template <class T> struct field_case {
    const char* name;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    std::function<void(T&)> set;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures in
// place of a raw byte dump.
template <class T> void PrintTo(const field_case<T>& c, std::ostream* os) {
    *os << c.name;
}

// Shared by both records: the schedule block.
template <class T> std::vector<field_case<T>> schedule_cases() {
    // The values are picked so that a wrong width, order or sign shows. 1320 is 0x0528 and must
    // appear as 28 05; -56 is 0xFFC8 and must appear as C8 FF. Slot 199 has the top bit of its low
    // byte set, so a reader that sign-extended that byte alone would return -57.
    return {
        {"id", 0, {0x78, 0x56, 0x34, 0x12}, [](T& r) { r.id = 0x12345678u; }},
        {"length_unsigned", 4, {0x01, 0x02, 0x03, 0x84}, [](T& r) { r.length = 0x84030201u; }},
        {"commence_negative", 8, {0xFF, 0xFF, 0xFF, 0xFF}, [](T& r) { r.commence = -1; }},
        {"expiry_never", 12, {0xFF, 0xFF, 0xFF, 0x7F}, [](T& r) { r.expiry = time_never; }},
        {"from_minute_1320", 16, {0x28, 0x05}, [](T& r) { r.from_minute = 1320; }},
        {"to_minute_1440", 18, {0xA0, 0x05}, [](T& r) { r.to_minute = 1440; }},
        {"from_day_minus_56", 20, {0xC8, 0xFF}, [](T& r) { r.from_day = -56; }},
        {"to_day_428", 22, {0xAC, 0x01}, [](T& r) { r.to_day = 428; }},
        {"weekdays_bit7", 24, {0x80}, [](T& r) { r.weekdays = 0x80; }},
        {"override_2", 25, {0x02}, [](T& r) { r.override = forced_inactive; }},
        {"slot_minus_1", 26, {0xFF, 0xFF}, [](T& r) { r.slot = -1; }},
        {"slot_199", 26, {0xC7, 0x00}, [](T& r) { r.slot = 199; }},
    };
}

std::vector<field_case<mes_blk>> message_cases() {
    auto cases = schedule_cases<mes_blk>();
    // These continue after the 28 shared bytes: the name fills 28 to 57, then come music_link at
    // 58, importance at 59 and the two bytes of wait_count at 60, which ends the record at 62.
    std::vector<field_case<mes_blk>> own = {
        {"name", 28, {'H', 'o', 'l', 'd'}, [](mes_blk& r) { r.set_name("Hold"); }},
        {"music_link_minus_3", 58, {0xFD}, [](mes_blk& r) { r.music_link = -3; }},
        {"music_link_127", 58, {0x7F}, [](mes_blk& r) { r.music_link = 127; }},
        {"importance_255", 59, {0xFF}, [](mes_blk& r) { r.importance = 255; }},
        {"wait_count", 60, {0x34, 0x12}, [](mes_blk& r) { r.wait_count = 0x1234; }},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    return cases;
}

std::vector<field_case<mus_blk>> music_cases() {
    auto cases = schedule_cases<mus_blk>();
    // play_length starts at the odd offset 31, straight after three single bytes, so the layout
    // has no padding. Two 4-byte fields at 31 and 35 end the record at 39. INT32_MIN + 1 is
    // 0x80000001, which tests both the lowest and the highest byte.
    std::vector<field_case<mus_blk>> own = {
        {"repeat_count_200", 28, {0xC8}, [](mus_blk& r) { r.repeat_count = 200; }},
        {"level_index_minus_128", 29, {0x80}, [](mus_blk& r) { r.level_index = -128; }},
        {"duck_index_minus_20", 30, {0xEC}, [](mus_blk& r) { r.duck_index = -20; }},
        {"play_length", 31, {0x44, 0xAC, 0x00, 0x00}, [](mus_blk& r) { r.play_length = 44100; }},
        {"play_length_negative",
         31,
         {0xFE, 0xFF, 0xFF, 0xFF},
         [](mus_blk& r) { r.play_length = -2; }},
        {"loop_start",
         35,
         {0x01, 0x00, 0x00, 0x80},
         [](mus_blk& r) { r.loop_start = INT32_MIN + 1; }},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    return cases;
}

template <class T, std::size_t N> std::array<std::uint8_t, N> encoded(const T& r) {
    std::array<std::uint8_t, N> out{};
    encode(r, std::span<std::uint8_t, N>(out));
    return out;
}

// N can't be deduced from the arguments, so callers name it along with T; only the decoder's type
// is deduced.
template <class T, std::size_t N, class Decode>
void check_field(const field_case<T>& c, Decode decode) {
    T r = zero_record<T>();
    c.set(r);
    std::array<std::uint8_t, N> expected{};
    // The row's offset plus its byte count must stay within N, since the copy itself has no bounds
    // check.
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.offset);
    EXPECT_EQ((encoded<T, N>(r)), expected);
    // Decodes the hand-written bytes and not the output of encode, so an error made the same way
    // in both directions can't cancel out.
    EXPECT_EQ(decode(std::span<const std::uint8_t, N>(expected)), r);
}

class message_layout : public testing::TestWithParam<field_case<mes_blk>> {};
TEST_P(message_layout, field_at_its_offset) {
    check_field<mes_blk, mes_blk_size>(GetParam(), decode_mes_blk);
}
INSTANTIATE_TEST_SUITE_P(fields, message_layout, testing::ValuesIn(message_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class music_layout : public testing::TestWithParam<field_case<mus_blk>> {};
TEST_P(music_layout, field_at_its_offset) {
    check_field<mus_blk, mus_blk_size>(GetParam(), decode_mus_blk);
}
INSTANTIATE_TEST_SUITE_P(fields, music_layout, testing::ValuesIn(music_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever bytes a record holds, decoding and encoding gives them back unchanged.
TEST(record_layout, any_bytes_survive_decode_and_encode) {
    // The fixed seed yields the same records on every run, so a failing round can be repeated.
    std::mt19937 rng(2024);
    for (int round = 0; round < 200; ++round) {
        std::array<std::uint8_t, mes_blk_size> m{};
        std::array<std::uint8_t, mus_blk_size> b{};
        for (auto& x : m) {
            x = static_cast<std::uint8_t>(rng());
        }
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(rng());
        }
        // Holds only if decoding keeps odd values as they are, such as an override outside the
        // known set or text after a name's terminator; tidying them up would change the bytes.
        EXPECT_EQ((encoded<mes_blk, mes_blk_size>(decode_mes_blk(m))), m);
        EXPECT_EQ((encoded<mus_blk, mus_blk_size>(decode_mus_blk(b))), b);
    }
}

struct name_case {
    const char* label;
    std::string given;
    std::string stored;
};

class message_name : public testing::TestWithParam<name_case> {};

TEST_P(message_name, keeps_at_most29_characters_and_the_terminator) {
    const auto& c = GetParam();
    mes_blk r = zero_record<mes_blk>();
    r.set_name(c.given);
    EXPECT_EQ(r.name_text(), c.stored);
    auto bytes = encoded<mes_blk, mes_blk_size>(r);
    // The encoded name is checked on its own because name_text could agree with set_name while the
    // bytes sat elsewhere.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28]), c.stored.size()), c.stored);
    // The rest of the field must be zero up to offset 57. With 29 characters that is the
    // terminator alone; with an empty name it is all 30 bytes.
    for (std::size_t i = 28 + c.stored.size(); i < 58; ++i) {
        EXPECT_EQ(bytes[i], 0) << "offset " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    names, message_name,
    testing::Values(name_case{"empty", "", ""},
                    name_case{"exactly_29", std::string(29, 'x'), std::string(29, 'x')},
                    name_case{"35_cut_to_29", "Seasonal greetings from the shop!!!",
                              "Seasonal greetings from the s"},
                    name_case{"latin1", "Caf\xE9 cr\xE8me", "Caf\xE9 cr\xE8me"}),
    [](const auto& info) { return std::string(info.param.label); });

// A stored name without any terminator (a damaged file) reads as its 30 bytes, no further.
TEST(message_name, unterminated_field_reads_within_the_field) {
    std::array<std::uint8_t, mes_blk_size> bytes{};
    std::fill(bytes.begin() + 28, bytes.begin() + 58, 'z');
    // Byte 58 is music_link, the first byte after the name. A nonzero value there means that a
    // read running past the field would pick up a 'q'.
    bytes[58] = 'q';
    mes_blk r = decode_mes_blk(bytes);
    EXPECT_EQ(r.name_text(), std::string(30, 'z'));
    EXPECT_EQ((encoded<mes_blk, mes_blk_size>(r)), bytes);
}

struct link_case {
    std::uint8_t stored;
    bool user_message;
};

TEST(music_link_test, user_messages_are_exactly_fd_and_fc) {
    // As signed bytes 0xFD is -3 and 0xFC is -4. The false rows include the neighbours -1 and -2
    // and both ends of the range, so a plain "negative" test would fail.
    constexpr link_case kCases[] = {{0xFD, true},  {0xFC, true},  {0xFF, false}, {0xFE, false},
                                    {0x80, false}, {0x00, false}, {0x7F, false}};
    for (const auto& c : kCases) {
        mes_blk r;
        r.music_link = static_cast<std::int8_t>(c.stored);
        // The cast to int makes the stream print a number; a std::uint8_t would be written as a
        // character.
        EXPECT_EQ(is_user_message(r), c.user_message)
            << "music_link 0x" << std::hex << int(c.stored);
    }
}

} // namespace
} // namespace qorlum
