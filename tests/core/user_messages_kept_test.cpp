// A pack never takes the shop's own messages: whatever brings it (a pack file, a set of disks),
// the user messages stay whole after the pack's messages, with their names, schedules, overrides
// and audio; a pack whose messages leave no room for them is refused before anything changes,
// with the counts in its reason.
#include "disk_support.h"
#include "pack_support.h"

#include "import/import_outcome.h"
#include "import/list_apply.h"
#include "import/pack_import.h"
#include "model/program.h"
#include "recording/user_messages.h"
#include "state/reclaim.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qorlum {
namespace {

using test::bytes;
namespace fs = std::filesystem;

constexpr std::int32_t now = 1'800'000'000;

enum class route { pack_file, disks };

struct room_case {
    const char* name;
    route by;
    int pack_messages; // of the pack loaded over the user messages
    int user_messages;
    bool refused;
};

void PrintTo(const room_case& c, std::ostream* os) {
    *os << c.name;
}

const room_case kCases[] = {
    {"pack_file_beside_two", route::pack_file, 3, 2, false},
    {"pack_file_fills_the_table", route::pack_file, 45, 3, false},
    {"pack_file_one_too_many", route::pack_file, 45, 4, true},
    {"pack_file_full_pack_beside_one", route::pack_file, 48, 1, true},
    {"disks_beside_two", route::disks, 3, 2, false},
    {"disks_fill_the_table", route::disks, 40, 8, false},
    {"disks_five_too_many", route::disks, 45, 8, true},
};

// Sounds of a few hundred samples, ids from `first_id` on.
std::vector<pack_sound> sounds(int n, std::uint32_t first_id, std::uint32_t seed) {
    std::vector<pack_sound> out;
    for (int i = 0; i < n; ++i) {
        out.push_back({first_id + static_cast<std::uint32_t>(i),
                       test::random_samples(200 + static_cast<std::size_t>(i), seed + i)});
    }
    return out;
}

class user_messages_kept : public testing::TestWithParam<room_case> {
protected:
    void SetUp() override {
        install = root.path() / "install";
        drive = root.path() / "drive-a";
        fs::create_directories(install);
        p = std::make_unique<program>(install, [] { return now; });
        p->drives.directory[0] = drive;
        // The programme of an earlier pack, then the shop's own recordings beside it.
        load(sounds(2, 100, 1), route::pack_file);
        ASSERT_EQ(p->import.error, pack_error::none);
        for (int i = 0; i < GetParam().user_messages; ++i) {
            add_user_message(i);
        }
    }

    // A user message recorded by the shop: its own name, schedule, override and audio.
    void add_user_message(int i) {
        const int index = new_user_message(p->messages, now - 1000 + i);
        ASSERT_GE(index, 0);
        const int slot = p->store.find_free_slot();
        ASSERT_GE(slot, 0);
        const bytes audio = test::bytes_of(test::random_samples(300 + i, 900 + i));
        test::write_file(p->store.path_of(slot), audio);
        ASSERT_TRUE(bind_recording(
            *p, index, {static_cast<std::int16_t>(slot), static_cast<std::int32_t>(audio.size())}));
        mes_blk& r = p->messages.items[static_cast<std::size_t>(index)];
        r.set_name("Shop " + std::to_string(i));
        r.override = forced_active;
        r.from_minute = static_cast<std::int16_t>(60 + i);
        if (i % 2 == 1) {
            r.music_link = static_cast<std::int8_t>(link_user_no_music);
        }
        ASSERT_TRUE(save_state(*p)); // as the player saves after the record dialog
    }

    // Loads a pack of `messages` sounds (all messages) by the route, as the load dialog does.
    void load(const std::vector<pack_sound>& s, route by) {
        const descriptor d = test::awaiting(s, s.size());
        if (by == route::pack_file) {
            const auto pack = build_pack(d, s);
            ASSERT_TRUE(pack);
            test::write_file(install / "audpck.qor", *pack);
            p->load_source.source_kind = source_pack_file;
            p->update_clock();
            test::import_all(*p);
            return;
        }
        const auto ds = test::disk_sounds(s);
        const auto plan = plan_by_cuts(ds, even_cuts(ds, static_cast<int>(s.size()) / 16 + 1));
        const auto disks = lay_out_disk_set(d, ds, plan);
        ASSERT_TRUE(disks);
        p->load_source.source_kind = source_disk;
        p->load_source.source_drive = 0;
        for (const disk_image& disk : *disks) {
            fs::remove_all(drive);
            fs::create_directories(drive);
            for (const disk_file& f : disk) {
                test::write_file(drive / f.name, f.bytes);
            }
            p->update_clock();
            if (begin_import(*p)) {
                while (import_step(*p)) {
                }
            } else {
                return; // refused: the next disks would be refused the same way
            }
        }
    }

    // The user messages in table order, and each one's audio.
    std::vector<std::pair<mes_blk, bytes>> user_messages() const {
        std::vector<std::pair<mes_blk, bytes>> out;
        for (const mes_blk& r : p->messages.entries()) {
            if (listed_user_message(r)) {
                out.emplace_back(r, test::read_file(p->store.path_of(r.slot)));
            }
        }
        return out;
    }

    // The installation's files but the pack file the test puts there.
    std::map<std::string, bytes> installation_files() const {
        auto files = test::files_in(install);
        files.erase("audpck.qor");
        return files;
    }

    test::temp_dir root;
    fs::path install, drive;
    std::unique_ptr<program> p;
};

TEST_P(user_messages_kept, after_the_packs_messages_or_the_pack_is_refused) {
    const room_case& c = GetParam();
    const auto before = user_messages();
    ASSERT_EQ(static_cast<int>(before.size()), c.user_messages);
    const message_table messages_before = p->messages;
    const auto files_before = installation_files();

    const auto pack = sounds(c.pack_messages, 5000, 7);
    load(pack, c.by);

    if (c.refused) {
        EXPECT_EQ(p->import.error, pack_error::crowds_user_messages);
        EXPECT_FALSE(import_applied(*p));
        const std::string why = refusal_reason(*p);
        const int over = c.pack_messages + c.user_messages - message_capacity;
        EXPECT_NE(why.find("brings " + std::to_string(c.pack_messages) + " messages"),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find(std::to_string(c.user_messages) + " user message"), std::string::npos)
            << why;
        EXPECT_NE(why.find("delete " + std::to_string(over) + " user message"), std::string::npos)
            << why;
        EXPECT_EQ(p->messages.count, messages_before.count);
        EXPECT_TRUE(std::equal(p->messages.entries().begin(), p->messages.entries().end(),
                               messages_before.entries().begin()));
        reclaim(*p);
        EXPECT_TRUE(installation_files() == files_before) << "a refused pack changed a file";
        return;
    }
    ASSERT_EQ(p->import.error, pack_error::none) << refusal_reason(*p);
    ASSERT_EQ(p->messages.count, c.pack_messages + c.user_messages);
    for (int i = 0; i < c.pack_messages; ++i) {
        const mes_blk& r = p->messages.items[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.id, pack[static_cast<std::size_t>(i)].id) << "record " << i;
        EXPECT_GE(r.slot, 0) << "the pack's message " << i << " has no sound";
    }
    // Saved, loaded again and reclaimed, as the player goes on after the load.
    ASSERT_TRUE(save_state(*p));
    program again(install, [] { return now; });
    ASSERT_EQ(load_state(again), state_origin::file);
    reclaim(again);
    std::vector<std::pair<mes_blk, bytes>> after;
    for (int i = c.pack_messages; i < again.messages.count; ++i) {
        const mes_blk& r = again.messages.items[static_cast<std::size_t>(i)];
        ASSERT_TRUE(listed_user_message(r)) << "record " << i;
        after.emplace_back(r, test::read_file(again.store.path_of(r.slot)));
    }
    EXPECT_EQ(after, before) << "a user message lost its name, schedule, override or audio";
}

INSTANTIATE_TEST_SUITE_P(routes, user_messages_kept, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pack entry that happens to carry a user message's identity is the pack's own sound: the
// user message keeps its recording, and the pack's entry gets the pack's audio.
TEST(user_messages_kept_by_identity, a_pack_sound_of_the_same_identity_takes_nothing) {
    test::temp_dir root;
    program p(root.path(), [] { return now; });
    p.load_source.source_kind = source_pack_file;
    const int index = new_user_message(p.messages, now);
    const int slot = p.store.find_free_slot();
    const bytes mine = test::bytes_of(test::random_samples(400, 3));
    test::write_file(p.store.path_of(slot), mine);
    ASSERT_TRUE(bind_recording(p, index, {static_cast<std::int16_t>(slot), 400}));
    const mes_blk user = p.messages.items[static_cast<std::size_t>(index)];

    const pack_sound theirs{user.id, test::random_samples(400, 4)};
    const std::vector<pack_sound> s{theirs};
    test::write_file(root.path() / "audpck.qor", *build_pack(test::awaiting(s, 1), s));
    ASSERT_TRUE(test::import_all(p)) << refusal_reason(p);

    ASSERT_EQ(p.messages.count, 2);
    EXPECT_EQ(p.messages.items[1], user);
    EXPECT_EQ(test::read_file(p.store.path_of(user.slot)), mine);
    const mes_blk& pack_entry = p.messages.items[0];
    ASSERT_GE(pack_entry.slot, 0);
    EXPECT_NE(pack_entry.slot, user.slot);
    EXPECT_EQ(test::read_file(p.store.path_of(pack_entry.slot)), test::bytes_of(theirs.samples));
}

// Every import's end is told, whoever ran it: a refusal at once, and a pack that was applied.
TEST(import_end_told, refused_and_applied_imports_are_both_heard_of) {
    test::temp_dir root;
    program p(root.path(), [] { return now; });
    p.load_source.source_kind = source_pack_file;
    std::vector<std::pair<bool, pack_error>> heard;
    p.import.on_import_end = [&](bool applied, pack_error e) { heard.emplace_back(applied, e); };
    EXPECT_FALSE(test::import_all(p)); // no pack anywhere
    const std::vector<pack_sound> s = sounds(2, 10, 1);
    test::write_file(root.path() / "audpck.qor", *build_pack(test::awaiting(s, 2), s));
    EXPECT_TRUE(test::import_all(p));
    EXPECT_EQ(heard, (std::vector<std::pair<bool, pack_error>>{{false, pack_error::not_found},
                                                               {true, pack_error::none}}));
}

// The line for the socket, the tool and the logs: counts in words, one and many alike.
TEST(user_messages_kept_line, says_how_many_of_each_and_how_many_to_delete) {
    EXPECT_EQ(no_room_line(48, 1),
              "the pack brings 48 messages and the installation holds 1 user message, 49 "
              "together, but the message table holds 48; delete 1 user message (Record dialog, "
              "or qorlum-tool message delete) and load the pack again");
    EXPECT_NE(no_room_line(40, 12).find("delete 4 user messages"), std::string::npos);
}

} // namespace
} // namespace qorlum
