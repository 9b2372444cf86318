// The list of the shop's own messages beside the state file: read back as written, refused
// whole when cut or changed anywhere, and read so that no shop's message is ever taken for a
// pack's: absent it leaves the judgement to the incoming pack, damaged or written with another
// state file it takes every marked message with audio for the shop's.
#include "pack_support.h"

#include "state/own_messages_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace qorlum {
namespace {

using test::bytes;

mes_blk record(std::uint32_t id, std::int16_t slot, std::uint8_t link) {
    mes_blk r = test::message(id, 1000 + id);
    r.slot = slot;
    r.music_link = static_cast<std::int8_t>(link);
    return r;
}

// A shop's recording, a pack's marked message, a marked record without audio, an ordinary one.
message_table sample_table() {
    message_table t{message_capacity};
    for (const mes_blk& r :
         {record(1, 4, 0xFD), record(2, 5, 0xFC), record(3, -1, 0xFD), record(4, 6, 0xFF)}) {
        t.items[static_cast<std::size_t>(t.count++)] = r;
    }
    return t;
}

TEST(own_messages_file, reads_back_what_was_written_and_nothing_cut_or_changed) {
    own_messages own;
    own.whole = true;
    own.records = {{1, 1001, 4}, {0xFFFFFFFF, 7, -1}, {9, 0, 127}};
    const bytes file = encode_own_messages(own, 0x0123456789ABCDEFull);
    const auto back = decode_own_messages(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->own.whole, true);
    EXPECT_EQ(back->own.records, own.records);
    EXPECT_EQ(back->state, 0x0123456789ABCDEFull);
    for (std::size_t n = 0; n < file.size(); ++n) {
        EXPECT_FALSE(decode_own_messages(std::span(file).first(n))) << "cut to " << n;
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
        for (std::uint8_t mask : {0x01, 0x80}) {
            bytes changed = file;
            changed[i] ^= mask;
            EXPECT_FALSE(decode_own_messages(changed)) << "byte " << i << " xor " << int{mask};
        }
    }
}

enum class on_disk { absent, written, damaged, other_state };

struct read_case {
    const char* name;
    on_disk file;
    bool whole;
    std::vector<std::uint32_t> shop_ids; // the records read as the shop's
};

void PrintTo(const read_case& c, std::ostream* os) {
    *os << c.name;
}

const read_case kReads[] = {
    {"absent", on_disk::absent, false, {}},
    {"as_written", on_disk::written, true, {1}},
    {"damaged_keeps_every_marked_one", on_disk::damaged, true, {1, 2}},
    {"another_state_keeps_every_marked_one", on_disk::other_state, true, {1, 2}},
};

class own_messages_read : public testing::TestWithParam<read_case> {};

TEST_P(own_messages_read, never_loses_a_shop_message) {
    const read_case& c = GetParam();
    test::temp_dir dir;
    const message_table t = sample_table();
    const bytes state = {1, 2, 3, 4, 5};
    own_messages own;
    own.whole = true;
    // Record 1 is the shop's; the second identity is of a recording since deleted.
    own.records = {identity_of(t.items[0]), {77, 1077, 9}};
    if (c.file != on_disk::absent) {
        const bytes other = {1, 2, 3, 4, 6};
        ASSERT_TRUE(
            write_own_messages(dir.path(), own, c.file == on_disk::other_state ? other : state));
    }
    if (c.file == on_disk::damaged) {
        bytes file = test::read_file(dir.path() / own_messages_file_name);
        file.resize(file.size() - 3);
        test::write_file(dir.path() / own_messages_file_name, file);
    }
    const own_messages got = read_own_messages(dir.path(), state, t);
    EXPECT_EQ(got.whole, c.whole);
    std::vector<std::uint32_t> ids;
    for (const message_identity& r : got.records) {
        ids.push_back(r.id);
    }
    EXPECT_EQ(ids, c.shop_ids);
}

INSTANTIATE_TEST_SUITE_P(files, own_messages_read, testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
