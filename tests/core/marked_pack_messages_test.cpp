// A pack may carry messages with the user-message mark (music_link 0xFD or 0xFC). They are the
// pack's: the next pack replaces them as it replaces the pack's other messages, whether it comes
// as a pack file or as a set of disks in any order, so importing the same pack again and again
// gives the same table. Only the messages the shop recorded are kept beside the pack's, even one
// whose id and length a pack message shares. The list of the shop's messages lives beside the
// state file; without it (an installation from before it) a marked message the incoming pack
// lists is the pack's, and with it damaged every marked message is kept.
#include "disk_support.h"
#include "pack_support.h"

#include "import/import_outcome.h"
#include "import/pack_import.h"
#include "model/program.h"
#include "recording/user_messages.h"
#include "state/own_messages_file.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qorlum {
namespace {

using test::bytes;
namespace fs = std::filesystem;

// A pack of named messages, some of them marked.
struct pack_spec {
    char prefix;            // the messages are named prefix + index: "P0", "P1", ...
    std::uint32_t first_id; // and have ids first_id, first_id + 1, ...
    int messages;
    std::map<int, std::uint8_t> marks; // index -> music_link
};

const pack_spec pack_p{'P', 100, 12, {{2, 0xFD}, {5, 0xFC}, {9, 0xFD}}};
const pack_spec pack_q{'Q', 200, 5, {{1, 0xFC}, {3, 0xFD}}};

enum class route { pack_file, disks_in_order, disks_reversed, disks_shuffled };

// What the installation holds before pack P is imported three times.
enum class before {
    fresh,
    p_then_shop,    // P imported, then the shop's two messages recorded
    q,              // another pack with marked messages
    q_then_shop,    // Q, then the shop's messages
    p_list_lost,    // P and the shop's first message, saved before the list was kept
    p_list_damaged, // P and the shop's first message, the list then damaged
};

struct marked_case {
    const char* name;
    before held;
    route by;
    const pack_spec* pack; // imported three times
    std::string expected;  // the message table after each import: its names, '|' between
};

void PrintTo(const marked_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string p_all = "P0|P1|P2|P3|P4|P5|P6|P7|P8|P9|P10|P11";
const std::string q_all = "Q0|Q1|Q2|Q3|Q4";

const marked_case kCases[] = {
    {"fresh_pack_file", before::fresh, route::pack_file, &pack_p, p_all},
    {"fresh_disks_in_order", before::fresh, route::disks_in_order, &pack_p, p_all},
    {"fresh_disks_reversed", before::fresh, route::disks_reversed, &pack_p, p_all},
    {"fresh_disks_shuffled", before::fresh, route::disks_shuffled, &pack_p, p_all},
    {"same_pack_and_shop_pack_file", before::p_then_shop, route::pack_file, &pack_p,
     p_all + "|Shop A|Shop B"},
    {"same_pack_and_shop_disks_shuffled", before::p_then_shop, route::disks_shuffled, &pack_p,
     p_all + "|Shop A|Shop B"},
    {"other_pack_pack_file", before::q, route::pack_file, &pack_p, p_all},
    {"other_pack_disks_reversed", before::q, route::disks_reversed, &pack_p, p_all},
    {"other_pack_and_shop_disks_in_order", before::q_then_shop, route::disks_in_order, &pack_p,
     p_all + "|Shop A|Shop B"},
    {"back_to_the_other_pack", before::p_then_shop, route::disks_reversed, &pack_q,
     q_all + "|Shop A|Shop B"},
    // Without the list, P's marked messages are P's to the same pack...
    {"list_lost_same_pack", before::p_list_lost, route::disks_shuffled, &pack_p, p_all + "|Shop A"},
    // ... and, since Q does not list them, taken for the shop's by another pack.
    {"list_lost_other_pack", before::p_list_lost, route::pack_file, &pack_q,
     q_all + "|P2|P5|P9|Shop A"},
    // A damaged list keeps every marked message once, and from then on the same table.
    {"list_damaged", before::p_list_damaged, route::pack_file, &pack_p, p_all + "|P2|P5|P9|Shop A"},
};

std::string name_of(const pack_spec& s, int i) {
    std::string name(1, s.prefix);
    name += std::to_string(i);
    return name;
}

std::vector<pack_sound> sounds_of(const pack_spec& s) {
    std::vector<pack_sound> out;
    for (int i = 0; i < s.messages; ++i) {
        out.push_back({s.first_id + static_cast<std::uint32_t>(i),
                       test::random_samples(150 + 7 * static_cast<std::size_t>(i),
                                            s.first_id + static_cast<std::uint32_t>(i))});
    }
    return out;
}

descriptor descriptor_of(const pack_spec& s) {
    descriptor d = test::awaiting(sounds_of(s), static_cast<std::size_t>(s.messages));
    for (int i = 0; i < s.messages; ++i) {
        mes_blk& m = d.messages->messages[static_cast<std::size_t>(i)];
        m.set_name(name_of(s, i));
        if (const auto mark = s.marks.find(i); mark != s.marks.end()) {
            m.music_link = static_cast<std::int8_t>(mark->second);
        }
    }
    return d;
}

class marked_pack_messages : public test::disk_fixture,
                             public testing::WithParamInterface<marked_case> {
protected:
    void SetUp() override {
        disk_fixture::SetUp();
        for (const pack_spec* s : {&pack_p, &pack_q}) {
            for (int i = 0; i < s->messages; ++i) {
                audio[name_of(*s, i)] =
                    test::bytes_of(sounds_of(*s)[static_cast<std::size_t>(i)].samples);
            }
        }
    }

    // The state kept, and the next run's program loaded from it, as every tool run and start.
    void reopen() {
        ASSERT_TRUE(save_state(*p));
        p = std::make_unique<program>(install, [this] { return now; });
        p->drives.directory[0] = drive;
        load_state_to_write(*p);
    }

    void import(const pack_spec& s, route by) {
        const descriptor d = descriptor_of(s);
        const std::vector<pack_sound> sounds = sounds_of(s);
        if (by == route::pack_file) {
            test::write_file(install / "audpck.qor", *build_pack(d, sounds));
            p->load_source.source_kind = source_pack_file;
            EXPECT_TRUE(test::import_all(*p)) << refusal_reason(*p);
        } else {
            const auto ds = test::disk_sounds(sounds);
            const auto disks = lay_out_disk_set(d, ds, plan_by_cuts(ds, even_cuts(ds, 3)));
            ASSERT_TRUE(disks);
            const std::vector<std::size_t> order =
                by == route::disks_in_order   ? std::vector<std::size_t>{0, 1, 2}
                : by == route::disks_reversed ? std::vector<std::size_t>{2, 1, 0}
                                              : std::vector<std::size_t>{1, 2, 0};
            p->load_source.source_kind = source_disk;
            p->load_source.source_drive = 0;
            for (std::size_t k : order) {
                insert((*disks)[k]);
                EXPECT_TRUE(load()) << "disk " << k + 1 << ": " << refusal_reason(*p);
                ASSERT_TRUE(save_state(*p)); // kept after each disk, as the tool and window do
            }
            EXPECT_EQ(entries_waiting(*p), 0) << "entries left without sound";
        }
        reopen();
    }

    // A recording bound to a new user message; `id` other than 0 gives it that id first.
    void record(const std::string& name, std::size_t samples, std::uint32_t id = 0) {
        const int index = new_user_message(p->messages, now - 3000);
        ASSERT_GE(index, 0);
        mes_blk& r = p->messages.items[static_cast<std::size_t>(index)];
        r.set_name(name);
        if (id != 0) {
            r.id = id;
        }
        const int slot = p->store.find_free_slot();
        ASSERT_GE(slot, 0);
        audio[name] = test::bytes_of(test::random_samples(samples, 77 + slot));
        test::write_file(p->store.path_of(slot), audio[name]);
        ASSERT_TRUE(bind_recording(
            *p, index, {static_cast<std::int16_t>(slot), static_cast<std::int32_t>(samples)}));
        reopen();
    }

    void record_shop_messages() {
        record("Shop A", 333);
        // The same id and length as P's marked message P5: still the shop's own.
        record("Shop B", 150 + 7 * 5, pack_p.first_id + 5);
    }

    void hold(before held) {
        switch (held) {
        case before::fresh:
            break;
        case before::p_then_shop:
            import(pack_p, route::pack_file);
            record_shop_messages();
            break;
        case before::q:
            import(pack_q, route::disks_in_order);
            break;
        case before::q_then_shop:
            import(pack_q, route::pack_file);
            record_shop_messages();
            break;
        case before::p_list_lost:
        case before::p_list_damaged:
            import(pack_p, route::pack_file);
            record("Shop A", 333);
            if (held == before::p_list_lost) {
                fs::remove(install / own_messages_file_name);
            } else {
                bytes list = test::read_file(install / own_messages_file_name);
                list.back() ^= 0x40;
                test::write_file(install / own_messages_file_name, list);
            }
            p = std::make_unique<program>(install, [this] { return now; });
            p->drives.directory[0] = drive;
            load_state_to_write(*p);
            break;
        }
    }

    // Every message's name, and that its audio is the sound that name stands for.
    std::string table() const {
        std::string names;
        for (const mes_blk& r : p->messages.entries()) {
            if (!names.empty()) {
                names += '|';
            }
            names += r.name_text();
            EXPECT_GE(r.slot, 0) << r.name_text() << " has no sound";
            if (r.slot >= 0) {
                EXPECT_EQ(test::read_file(p->store.path_of(r.slot)), audio.at(r.name_text()))
                    << r.name_text() << " lost its audio";
            }
        }
        return names;
    }

    std::map<std::string, bytes> audio; // by message name
};

TEST_P(marked_pack_messages, three_imports_give_the_expected_table) {
    const marked_case& c = GetParam();
    hold(c.held);
    ASSERT_FALSE(HasFatalFailure());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("import " + std::to_string(round));
        import(*c.pack, c.by);
        EXPECT_EQ(table(), c.expected);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, marked_pack_messages, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum
