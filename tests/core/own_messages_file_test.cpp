// The list of the shop's own messages beside the state file: read back as written, refused
// whole when cut or changed anywhere, and found for whichever state a load takes (qorlum.dat,
// its backup, or the old file after a save cut before its rename). Absent, it leaves the
// judgement to the incoming pack; damaged, every marked message with audio is the shop's, so no
// reading drops one of the shop's messages.
#include "pack_support.h"

#include "recording/user_messages.h"
#include "state/own_messages_file.h"
#include "state/state_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qorlum {
namespace {

using test::bytes;

TEST(own_messages_file, reads_back_what_was_written_and_nothing_cut_or_changed) {
    const std::vector<own_messages_list> lists = {
        {0x0123456789ABCDEFull, {true, {{1, 1001, 4}, {0xFFFFFFFF, 7, -1}}}},
        {42, {false, {{9, 0, 127}}}},
    };
    const bytes file = encode_own_messages(lists);
    const auto back = decode_own_messages(file);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*back)[i].state, lists[i].state);
        EXPECT_EQ((*back)[i].own.whole, lists[i].own.whole);
        EXPECT_EQ((*back)[i].own.records, lists[i].own.records);
    }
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

enum class after { nothing, dat_damaged, save_cut_before_rename, list_removed, list_damaged };

struct read_case {
    const char* name;
    after happened;
    bool whole;
    std::vector<const char*> shop; // the records read as the shop's, by name
};

void PrintTo(const read_case& c, std::ostream* os) {
    *os << c.name;
}

const read_case kReads[] = {
    {"as_saved", after::nothing, true, {"Shop 1", "Shop 2"}},
    {"backup_after_a_damaged_state", after::dat_damaged, true, {"Shop 1"}},
    {"save_cut_before_its_rename", after::save_cut_before_rename, true, {"Shop 1", "Shop 2"}},
    {"list_removed", after::list_removed, false, {}},
    {"list_damaged_keeps_every_marked_one",
     after::list_damaged,
     true,
     {"Pack marked", "Shop 1", "Shop 2"}},
};

class own_messages_read : public testing::TestWithParam<read_case> {
protected:
    void record(program& p, const char* name, std::int32_t at) {
        const int index = new_user_message(p.messages, at);
        const int slot = p.store.find_free_slot();
        test::write_file(p.store.path_of(slot), bytes(100, 1));
        ASSERT_TRUE(bind_recording(p, index, {static_cast<std::int16_t>(slot), 100}));
        p.messages.items[static_cast<std::size_t>(index)].set_name(name);
    }

    test::temp_dir dir;
};

TEST_P(own_messages_read, finds_the_list_of_the_state_loaded) {
    const read_case& c = GetParam();
    const auto file = [&](const char* name) { return dir.path() / name; };
    {
        // A pack's marked message (the list is whole and does not name it), a recording of the
        // shop's, saved; then a second recording, saved again.
        program p(dir.path(), [] { return 1'800'000'000; });
        p.own.whole = true;
        mes_blk pack = test::message(500, 100, "Pack marked");
        pack.music_link = static_cast<std::int8_t>(0xFD);
        pack.slot = 0;
        test::write_file(p.store.path_of(0), bytes(100, 2));
        p.store.mark_in_use(0);
        p.messages.items[0] = pack;
        p.messages.count = 1;
        record(p, "Shop 1", 1'700'000'000);
        ASSERT_TRUE(save_state(p));
        record(p, "Shop 2", 1'700'000'100);
        ASSERT_TRUE(save_state(p));
        if (c.happened == after::save_cut_before_rename) {
            // The next save wrote its list, and was killed before its state file's rename.
            record(p, "Shop 3", 1'700'000'200);
            const bytes on_disk = test::read_file(file(state_file_name));
            ASSERT_TRUE(write_own_messages(dir.path(), p.own, encode_state(p), on_disk));
        }
    }
    if (c.happened == after::dat_damaged) {
        test::write_file(file(state_file_name), bytes{1, 2, 3});
    }
    if (c.happened == after::list_removed) {
        std::filesystem::remove(file(own_messages_file_name));
    }
    if (c.happened == after::list_damaged) {
        bytes list = test::read_file(file(own_messages_file_name));
        list[list.size() / 2] ^= 0x10;
        test::write_file(file(own_messages_file_name), list);
    }
    program again(dir.path());
    ASSERT_NE(load_state(again), state_origin::defaults);
    EXPECT_EQ(again.own.whole, c.whole);
    std::vector<std::string> shop;
    for (const mes_blk& r : again.messages.entries()) {
        if (again.own.names(r)) {
            shop.push_back(r.name_text());
        }
    }
    EXPECT_EQ(shop, std::vector<std::string>(c.shop.begin(), c.shop.end()));
}

INSTANTIATE_TEST_SUITE_P(files, own_messages_read, testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
