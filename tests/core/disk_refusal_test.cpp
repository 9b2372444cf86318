// Why a disk import is refused, and the disk audio files it must not take: the reasons of the
// descriptor files, and an item whose length the decoder would count down as negative.
#include "disk_support.h"

#include "import/pack_import.h"
#include "pack/pack_layout.h"
#include "state/state_file.h"

namespace qorlum::test {
namespace {

// mes.dat holding a message part with one entry, and its checksum byte.
bytes messages_file(const mes_blk& m) {
    message_part part;
    part.messages = {m};
    bytes out;
    byte_writer w(out);
    write_message_part(w, part);
    out.push_back(checksum(out));
    return out;
}

struct refusal_case {
    const char* name;
    std::uint8_t source_drive;
    bytes (*mes_dat)(); // nothing written when it gives no bytes and `write` is false
    bool write;
    pack_error reason;
};

const refusal_case kRefusalCases[] = {
    {"drive_not_a_or_b", 2, [] { return messages_file(message(1, 2)); }, true,
     pack_error::no_drive},
    {"empty_drive", 0, [] { return bytes{}; }, false, pack_error::not_found},
    {"empty_descriptor_file", 0, [] { return bytes{}; }, true, pack_error::disk_descriptor},
    {"wrong_checksum", 0,
     [] {
         bytes b = messages_file(message(1, 2));
         b.back() ^= 1;
         return b;
     },
     true, pack_error::disk_descriptor},
    {"part_runs_past_the_file", 0,
     [] {
         bytes b = messages_file(message(1, 2));
         b.erase(b.end() - 3, b.end() - 1); // into the reminder text
         b.back() = checksum(std::span<const std::uint8_t>(b).first(b.size() - 1));
         return b;
     },
     true, pack_error::disk_descriptor},
};

class disk_refusal : public disk_fixture, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(disk_refusal, says_why_and_changes_nothing) {
    const refusal_case& c = GetParam();
    p->load_source.source_drive = c.source_drive;
    std::filesystem::create_directories(drive);
    if (c.write) {
        write_file(drive / "mes.dat", c.mes_dat());
    }
    const bytes before = encode_state(*p);
    EXPECT_FALSE(begin_import(*p));
    EXPECT_EQ(p->import.error, c.reason) << pack_error_text(p->import.error);
    EXPECT_EQ(encode_state(*p), before);
}

INSTANTIATE_TEST_SUITE_P(disks, disk_refusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

using disk_item = disk_fixture;

// A length of 2^31 or more would end the sound at once; the byte after the header would be
// taken for the checksum of an empty stream, and here it holds.
TEST_F(disk_item, length_of_2_to_the_31_or_more_gives_no_entry_an_empty_file) {
    for (std::uint32_t length : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        restart();
        std::filesystem::create_directories(drive);
        write_file(drive / "mes.dat", messages_file(message(1, length)));
        bytes item;
        byte_writer w(item);
        encode_item_header({1, length, 0}, w);
        w.u8(0x7D);
        write_file(drive / "a.aud", item);
        ASSERT_TRUE(load());
        EXPECT_EQ(p->messages.items[0].slot, -1);
        EXPECT_EQ(p->import.error, pack_error::none);
    }
}

} // namespace
} // namespace qorlum::test
