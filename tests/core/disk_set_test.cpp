// Disk sets as a producer ships them, imported in every order of their disks: every sound ends
// up stored sample for sample, whichever disk comes first, and a damaged disk costs only the
// sounds it carries.
#include "disk_support.h"

#include "state/reclaim.h"

#include <algorithm>
#include <numeric>

namespace qorlum::test {
namespace {

// Spreads generated sounds over several disks, loads the disks in every possible order and
// compares what is stored with the samples that went in. Each order starts from a restarted
// program, so nothing parked by one order can help the next. The orders come from
// std::next_permutation, which visits them all only when it starts from the ascending order made
// here. Random sets check that intact disks always complete, a fixed set with one damaged disk
// checks that the harm stays local, and a last test checks how cuts are turned into a plan.
std::vector<std::size_t> identity_order(std::size_t n) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// A few sounds, each cut at random offsets, the pieces dealt to random disks in random file
// order. At most four extra pieces in all, so no parked work is ever displaced.
struct random_set {
    std::vector<pack_sound> sounds;
    std::vector<disk_image> disks;
};

// The seed decides everything through one generator, so a failing seed can be run again. Adding,
// removing or reordering a pick changes every later draw and so the set each seed stands for.
random_set make_random_set(unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
    };
    random_set set;
    std::vector<std::size_t> lengths(pick(2, 3));
    for (std::size_t& n : lengths) {
        n = pick(1, 14000);
    }
    set.sounds = wandering_sounds(rng, lengths);
    const auto data = disk_sounds(set.sounds);
    disk_plan plan(pick(2, 4));
    // One allowance shared by all sounds, matching the four piece records. If the first sound
    // takes three cuts, the others have one left between them.
    std::size_t extra = 4;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::size_t size = data[i].data.size();
        std::vector<std::size_t> cuts;
        // Sounds of three bytes or fewer stay whole; for the others, the range of cut offsets
        // below is never empty.
        const std::size_t want = size > 3 ? pick(0, std::min<std::size_t>(extra, plan.size())) : 0;
        while (cuts.size() < want) {
            // For 100 bytes the offsets run from 1 to 98, so the last piece holds at least bytes
            // 98 and 99, the end of the stream and its checksum.
            const std::size_t c = pick(1, size - 2); // the last stream byte keeps its checksum
            // Cuts must differ, since two equal ones would make an empty piece, which
            // lay_out_disk_set refuses.
            if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) {
                cuts.push_back(c);
            }
        }
        // Counted before the sound's end is added to the list, as that entry closes the last piece
        // and is not a cut.
        extra -= cuts.size();
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(size);
        std::size_t begin = 0;
        // Cuts 30 and 70 in 100 bytes give [0, 30), [30, 70) and [70, 100).
        for (std::size_t end : cuts) {
            // The insert position may be any from the front to the end, so a later piece of a
            // sound can precede an earlier one on the same disk.
            auto& disk = plan[pick(0, plan.size() - 1)];
            disk.insert(disk.begin() + static_cast<std::ptrdiff_t>(pick(0, disk.size())),
                        {i, begin, end});
            begin = end;
        }
    }
    set.disks = *lay_out_disk_set(awaiting(set.sounds, 1), data, plan);
    return set;
}

class random_disk_set : public disk_fixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(random_disk_set, completes_bit_exact_in_every_order) {
    const random_set set = make_random_set(GetParam());
    auto order = identity_order(set.disks.size());
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        restart();
        // restart() makes a new program, so its drive A has to be pointed at the test's directory
        // again for each order.
        p->drives.directory[0] = drive;
        load_all(set.disks, order);
        expect_stored(set.sounds);
        p->update_clock();
        reclaim(*p);
        EXPECT_TRUE(files_ending(".tmp").empty());
    } while (std::next_permutation(order.begin(), order.end()));
}

// Range leaves out its end, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(seeds, random_disk_set, ::testing::Range(1u, 13u));

// Four sounds over three disks: sound 0 on disk 1, sound 1 in three pieces (one per disk, the
// middle one in "a.aud" of disk 2), sound 2 in "b.aud" of disk 2, sound 3 on disk 3. Disk 2 is
// the one damaged.
struct damage {
    const char* name;
    void (*apply)(disk_image&);
};

// Returns a reference into the image, so resizing or changing a byte alters the disk itself. The
// named file must be on the disk, because the search result is used at once.
std::vector<std::uint8_t>& bytes_of(disk_image& disk, const char* name) {
    return std::find_if(disk.begin(), disk.end(),
                        [&](const disk_file& f) { return f.name == name; })
        ->bytes;
}

// The audio cases rest on a 12-byte item header: 7 bytes end inside it and 12 just after it, byte
// 0 belongs to the sound's id and byte 8 to the piece offset.
const damage kDamage[] = {
    {"descriptors_cut",
     [](disk_image& d) {
         for (const char* n : {disk_messages_name, disk_music_name}) {
             bytes_of(d, n).resize(bytes_of(d, n).size() / 2);
         }
     }},
    {"descriptors_corrupted",
     [](disk_image& d) {
         for (const char* n : {disk_messages_name, disk_music_name}) {
             bytes_of(d, n)[bytes_of(d, n).size() / 2] ^= 0x5A;
         }
     }},
    {"audio_cut_in_header", [](disk_image& d) { bytes_of(d, "a.aud").resize(7); }},
    {"audio_cut_after_header", [](disk_image& d) { bytes_of(d, "a.aud").resize(12); }},
    {"audio_cut_in_stream",
     [](disk_image& d) { bytes_of(d, "a.aud").resize(bytes_of(d, "a.aud").size() / 2); }},
    {"audio_corrupted",
     [](disk_image& d) { bytes_of(d, "a.aud")[bytes_of(d, "a.aud").size() / 2] ^= 0x5A; }},
    {"header_naming_nobody", [](disk_image& d) { bytes_of(d, "a.aud")[0] ^= 0xFF; }},
    {"piece_offset_wrong", [](disk_image& d) { bytes_of(d, "a.aud")[8] ^= 0x01; }},
    {"second_file_gone",
     [](disk_image& d) { std::erase_if(d, [](const disk_file& f) { return f.name == "b.aud"; }); }},
};

class damaged_disk : public disk_fixture, public ::testing::WithParamInterface<damage> {};

TEST_P(damaged_disk, costs_only_the_sounds_it_carries) {
    std::mt19937 rng(5);
    const auto sounds = wandering_sounds(rng, {3000, 12000, 2000, 4000});
    const auto data = disk_sounds(sounds);
    // Rounded down, with the last piece taking the remainder: 10001 bytes give pieces of 3333,
    // 3333 and 3335.
    const std::size_t third = data[1].data.size() / 3;
    const disk_plan plan = {{{0, 0, data[0].data.size()}, {1, 0, third}},
                            {{1, third, 2 * third}, {2, 0, data[2].data.size()}},
                            {{1, 2 * third, data[1].data.size()}, {3, 0, data[3].data.size()}}};
    auto disks = *lay_out_disk_set(awaiting(sounds, 2), data, plan);
    GetParam().apply(disks[1]);

    auto order = identity_order(disks.size());
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        restart();
        p->drives.directory[0] = drive;
        for (std::size_t k : order) {
            insert(disks[k]);
            // The result is not checked, because a disk with both descriptors damaged is not read,
            // while one with only its audio damaged still has good descriptors.
            load();
        }
        // No byte of these two lies on the damaged disk, so they must be complete in every order.
        // The other two may be missing, but if stored they must be exact.
        expect_stored({sounds[0], sounds[3]});
        for (const pack_sound& s : {sounds[1], sounds[2]}) {
            const auto audio = stored(s);
            EXPECT_TRUE(!audio || *audio == s.samples) << "sound " << s.id << " stored wrong";
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(cases, damaged_disk, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Cuts are offsets into all sounds' data laid end to end, so a + 10 falls 10 bytes into the second
// sound. A cut at a - 1 would leave the first sound's checksum alone on the next disk; it moves to
// a instead, giving the same plan as a cut between the sounds.
TEST(disk_set_plan, cuts_fill_disks_in_order_and_keep_checksums_with_their_sounds) {
    std::mt19937 rng(3);
    const auto data = disk_sounds(wandering_sounds(rng, {1000, 1000}));
    const std::size_t a = data[0].data.size();
    const std::size_t b = data[1].data.size();
    struct plan_case {
        const char* name;
        std::vector<std::size_t> cuts;
        disk_plan expected;
    };
    const plan_case kCases[] = {
        {"no_cut", {}, {{{0, 0, a}, {1, 0, b}}}},
        {"between_sounds", {a}, {{{0, 0, a}}, {{1, 0, b}}}},
        {"inside_a_sound", {a + 10}, {{{0, 0, a}, {1, 0, 10}}, {{1, 10, b}}}},
        {"before_a_checksum", {a - 1}, {{{0, 0, a}}, {{1, 0, b}}}},
        {"two_cuts_one_sound", {5, 9}, {{{0, 0, 5}}, {{0, 5, 9}}, {{0, 9, a}, {1, 0, b}}}},
    };
    for (const plan_case& c : kCases) {
        const disk_plan got = plan_by_cuts(data, c.cuts);
        // These size checks must stop the test, as the loops index the expected plan by the size
        // of the one received.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t d = 0; d < got.size(); ++d) {
            ASSERT_EQ(got[d].size(), c.expected[d].size()) << c.name << " disk " << d;
            for (std::size_t k = 0; k < got[d].size(); ++k) {
                const disk_piece& g = got[d][k];
                const disk_piece& e = c.expected[d][k];
                EXPECT_TRUE(g.sound == e.sound && g.begin == e.begin && g.end == e.end)
                    << c.name << " disk " << d << " piece " << k;
            }
        }
    }
}

} // namespace
} // namespace qorlum::test
