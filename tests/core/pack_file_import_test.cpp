// The pack-file import: descriptor application with the identity rule, the reminder rule,
// rejected descriptors, the audio steps and the ways a pack can end.
#include "pack_support.h"

#include "import/import_outcome.h"
#include "import/list_apply.h"
#include "import/pack_import.h"
#include "library/bytes.h"
#include "pack/pack_layout.h"
#include "pack/stream_encoder.h"
#include "state/reclaim.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

namespace qorlum::test {
namespace {

// Each test gets an empty installation directory and a program opened on it. Packs go in through
// put_pack, the import runs on p, and results are read back from p's tables and from the decoded
// files on disk.
class pack_import_test : public ::testing::Test {
protected:
    std::filesystem::path pack_path() const { return dir.path() / "audpck.qor"; }
    void put_pack(const bytes& pack) const { write_file(pack_path(), pack); }
    // Reads the decoded samples stored for a slot. The tests compare them byte for byte with
    // bytes_of the original samples, so the encoding has to be lossless for them to hold.
    bytes sound_file(int slot) const { return read_file(dir.path() / audio_file_name(slot)); }

    // Declaration order matters here: prog is built from dir.path() and p refers into prog.
    // Members are destroyed in reverse, so the program is gone before the directory object is.
    temp_dir dir;
    pack_program prog{dir.path()};
    program& p = prog.p;
};

// Creates the optional message part and leaves the music part unset. An empty list still yields a
// message part, which is how the reminder cases carry a reminder without any messages.
descriptor messages_only(std::vector<mes_blk> messages) {
    descriptor d;
    d.messages.emplace();
    d.messages->messages = std::move(messages);
    return d;
}

TEST_F(pack_import_test, imports_descriptor_and_every_sound) {
    const auto speech = speech_samples();
    const auto noise = random_samples(5000, 1);
    descriptor d = messages_only({message(10, speech.size(), "Welcome")});
    // Linked and background music name the same id and length, so the single item with id 20 has
    // to satisfy both tables. The later comparison of the two slots checks that they share one
    // decoded file.
    d.messages->linked_music = {music(20, noise.size())};
    set_text(d.messages->pack_info.messages_by, "Studio");
    d.messages->pack_info.reserved68 = {1, 2, 3, 4, 5, 6, 7, 8};
    d.music.emplace();
    d.music->background_music = {music(20, noise.size())};
    const std::vector<pack_sound> sounds = {{10, speech}, {20, noise}};
    put_pack(*build_pack(d, sounds));

    ASSERT_TRUE(import_all(p));
    ASSERT_EQ(p.messages.count, 1);
    EXPECT_EQ(p.messages.items[0].name_text(), "Welcome");
    EXPECT_EQ(p.messages.items[0].wait_count, 1);
    EXPECT_EQ(text_of(p.pack_info.messages_by), "Studio");
    EXPECT_EQ(p.pack_info.reserved68, d.messages->pack_info.reserved68);
    const int speech_slot = p.messages.items[0].slot;
    const int noise_slot = p.background_music.items[0].slot;
    EXPECT_EQ(p.linked_music.items[0].slot, noise_slot);
    ASSERT_TRUE(valid_slot(speech_slot));
    ASSERT_TRUE(valid_slot(noise_slot));
    EXPECT_EQ(sound_file(speech_slot), bytes_of(speech));
    EXPECT_EQ(sound_file(noise_slot), bytes_of(noise));
    EXPECT_TRUE(p.store.flags(speech_slot) & slot_in_use);
    EXPECT_FALSE(std::filesystem::exists(pack_path())) << "the pack file is deleted afterwards";
    EXPECT_FALSE(p.import.input.is_open());
    EXPECT_FALSE(p.import.output.is_open());
}

// One new entry offered to a table that already holds two. slot and override are the values
// expected afterwards; -1 means that no audio is bound yet.
struct identity_case {
    const char* name;
    std::uint32_t new_id, new_length;
    std::int16_t slot;
    std::uint8_t override;
};

// The old table holds (1, 100) with slot 5, override 1 and (2, 200) with slot 6, override 2.
const identity_case kIdentityCases[] = {
    {"same_identity_keeps_slot_and_override", 1, 100, 5, 1},
    {"second_entry_keeps_its_own", 2, 200, 6, 2},
    {"length_changed_waits_for_audio", 1, 101, -1, 0},
    {"id_changed_waits_for_audio", 3, 100, -1, 0},
};

class identity_rule : public ::testing::TestWithParam<identity_case> {};

// The first apply_list meets an empty table, so the slots and overrides set by hand have to come
// through it. The second replaces the whole list: (1, 100) matches the first old entry and takes
// slot 5 and override 1, while (1, 101) matches neither pair and is left with -1 and 0.
TEST_P(identity_rule, new_entry_takes_over_by_id_and_length) {
    const identity_case& c = GetParam();
    message_table table(message_capacity);
    std::vector<mes_blk> old = {message(1, 100), message(2, 200)};
    old[0].slot = 5;
    old[0].override = forced_active;
    old[1].slot = 6;
    old[1].override = forced_inactive;
    apply_list(table, old);
    apply_list(table, {message(c.new_id, c.new_length, "New")});
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.items[0].slot, c.slot);
    EXPECT_EQ(table.items[0].override, c.override);
    EXPECT_EQ(table.items[0].name_text(), "New"); // everything else comes from the pack
}

// The last argument turns a case's name into the test's suffix, so names must be unique within
// their table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(lists, identity_rule, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both old entries are (7, 70), with slots 1 and 2, and the new (7, 70) must end with 2. The entry
// (8, 80) has no old counterpart and shows that a match does not spill over to its neighbour.
TEST(identity_rule, last_matching_old_entry_wins) {
    music_table table(background_music_capacity);
    std::vector<mus_blk> old = {music(7, 70), music(7, 70)};
    old[0].slot = 1;
    old[1].slot = 2;
    apply_list(table, old);
    apply_list(table, {music(7, 70), music(8, 80)});
    EXPECT_EQ(table.items[0].slot, 2);
    EXPECT_EQ(table.items[1].slot, -1);
}

TEST_F(pack_import_test, reimport_keeps_audio_of_entries_that_stay) {
    const auto a = random_samples(3000, 5);
    const auto b = random_samples(2000, 6);
    put_pack(*build_pack(messages_only({message(1, a.size()), message(2, b.size())}),
                         std::vector<pack_sound>{{1, a}, {2, b}}));
    ASSERT_TRUE(import_all(p));
    const int slot_a = p.messages.items[0].slot;
    // The override is changed in the program between the two imports, so the value found after the
    // second one can only have come from the old entry, not from either pack.
    p.messages.items[0].override = forced_active;

    // The second pack keeps message 1 and sends no audio for it, only for the new message 3.
    const auto c = random_samples(10, 4);
    // Message 1 moves from index 0 to index 1 here, so a match by position instead of by id and
    // length would hand its slot to message 3.
    put_pack(*build_pack(messages_only({message(3, c.size()), message(1, a.size())}),
                         std::vector<pack_sound>{{3, c}}));
    ASSERT_TRUE(import_all(p)) << refusal_reason(p);
    ASSERT_EQ(p.messages.count, 2);
    ASSERT_TRUE(valid_slot(p.messages.items[0].slot));
    // The slot of the kept message must still count as taken while the new sound is decoded. If it
    // were handed out again, the audio of a would be overwritten, which the last comparison would
    // also show.
    EXPECT_NE(p.messages.items[0].slot, slot_a);
    EXPECT_EQ(sound_file(p.messages.items[0].slot), bytes_of(c));
    EXPECT_EQ(p.messages.items[1].slot, slot_a);
    EXPECT_EQ(p.messages.items[1].override, forced_active);
    EXPECT_EQ(sound_file(slot_a), bytes_of(a));
}

// A reminder as the pack states it, with the due time expected after the import. The interval is
// in seconds, like the times.
struct reminder_case {
    const char* name;
    std::int32_t due, interval, expected;
};

// Chosen high enough for the overflow case: 1800000000 + 400000000 is 2200000000, above the 32-bit
// maximum of 2147483647, so the result must be time_never. With an interval of 3600 the sum
// 1800003600 still fits.
constexpr std::int32_t kNow = 1800000000;
const reminder_case kReminderCases[] = {
    {"past_without_interval_becomes_never", kNow - 1, 0, time_never},
    {"past_with_negative_interval_becomes_never", kNow - 1, -5, time_never},
    {"past_with_interval_moves_from_now", 100, 3600, kNow + 3600},
    {"past_with_interval_beyond_32_bits_becomes_never", 100, 400000000, time_never},
    {"now_stays", kNow, 3600, kNow},
    {"future_stays", kNow + 10, 0, kNow + 10},
};

class reminder_rule : public ::testing::TestWithParam<reminder_case> {};

// A due time in the past moves to now plus the interval, not to the old due time plus the
// interval: 100 + 3600 would still lie far in the past. A due time equal to now does not count as
// past.
TEST_P(reminder_rule, due_time_after_import) {
    const reminder_case& c = GetParam();
    temp_dir dir;
    pack_program prog(dir.path(), kNow);
    descriptor d = messages_only({});
    d.messages->reminder.reminder_due = c.due;
    d.messages->reminder.reminder_interval = c.interval;
    set_text(d.messages->reminder.reminder_text, "Time for new messages");
    write_file(dir.path() / "audpck.qor", *build_pack(d, {}));
    ASSERT_TRUE(import_all(prog.p)) << refusal_reason(prog.p);
    EXPECT_EQ(prog.p.reminder.reminder_due, c.expected);
    // The interval is stored as the pack gave it, even where it was negative or too large and the
    // due time became time_never.
    EXPECT_EQ(prog.p.reminder.reminder_interval, c.interval);
    EXPECT_EQ(text_of(prog.p.reminder.reminder_text), "Time for new messages");
}

INSTANTIATE_TEST_SUITE_P(reminder, reminder_rule, ::testing::ValuesIn(kReminderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two imports into one program: the first has more entries than the table takes, the second a name
// longer than an entry takes. Neither is an error; the surplus is dropped and the rest of the
// descriptor is still read correctly.
TEST_F(pack_import_test, long_list_keeps_its_last_entries_and_long_name_is_cut) {
    std::vector<mes_blk> fifty;
    for (std::uint32_t i = 0; i < 50; ++i) {
        // Ids run from 0 to 49 and lengths from 100 to 149. With 48 places in the table, ids 0 and
        // 1 fall away and 2 to 49 stay in order, so index 0 holds id 2 and index 47 holds id 49.
        fifty.push_back(message(i, 100 + i));
    }
    bytes desc;
    byte_writer w(desc);
    message_part part;
    part.messages = fifty;
    write_message_part(w, part);
    // A name of 35 characters in place of the first surviving entry's: built by hand.
    bytes by_hand;
    byte_writer h(by_hand);
    // The list opens with a one-byte count. Each entry then follows without padding, and its name
    // is preceded by its own length byte.
    h.u8(2);
    for (std::uint32_t id : {1u, 2u}) {
        h.u32(id);
        h.u32(9);
        h.u8(0);
        const std::string name = id == 1 ? std::string(35, 'n') : "Short";
        h.u8(static_cast<std::uint8_t>(name.size()));
        h.bytes(name.data(), name.size());
        h.i8(-1);
        // Importance is the last byte of an entry, after the name. The reader keeps 29 of the 35
        // characters but must step over the other 6 as well, otherwise 41 and the whole second
        // entry would be read from the wrong place.
        h.u8(static_cast<std::uint8_t>(40 + id));
    }
    put_pack(frame_pack(part_messages, desc, items_of(messages_only(fifty))));
    ASSERT_TRUE(import_all(p)) << refusal_reason(p);
    ASSERT_EQ(p.messages.count, 48);
    EXPECT_EQ(p.messages.items[0].id, 2u);
    EXPECT_EQ(p.messages.items[47].id, 49u);

    // The rest of the message part: what follows an empty message list.
    bytes rest = encode_descriptor(messages_only({}));
    // The first byte is the message count, 0 here. Dropping it leaves the fields behind the list,
    // which then complete the hand-written count and entries.
    rest.erase(rest.begin());
    by_hand.insert(by_hand.end(), rest.begin(), rest.end());
    // The items are generated from another descriptor, so its ids and the length 9 have to agree
    // with the hand-written entries. The names play no part in matching a sound to its entry.
    put_pack(frame_pack(part_messages, by_hand,
                        items_of(messages_only({message(1, 9), message(2, 9)}))));
    ASSERT_TRUE(import_all(p));
    ASSERT_EQ(p.messages.count, 2);
    EXPECT_EQ(p.messages.items[0].name_text(), std::string(29, 'n'));
    EXPECT_EQ(p.messages.items[0].importance, 41);
    EXPECT_EQ(p.messages.items[1].name_text(), "Short");
    EXPECT_EQ(p.messages.items[1].importance, 42);
}

// make receives a valid framed pack. Cases that damage the frame alter a copy of it; cases that
// damage the descriptor's content ignore it and frame the altered bytes anew, so length and
// checksum agree and the fault only shows when the content is parsed.
struct reject_case {
    const char* name;
    bytes (*make)(const bytes& good);
    pack_error reason;
};

// A valid message-part descriptor with one entry, framed.
bytes good_descriptor() {
    return encode_descriptor(messages_only({message(1, 10, "One")}));
}

const reject_case kRejectCases[] = {
    {"wrong_marker",
     [](const bytes& g) {
         bytes b = g;
         b[0] = 'h';
         return b;
     },
     pack_error::wrong_marker},
    {"length_0", [](const bytes&) { return frame_pack(part_messages, {}); },
     pack_error::bad_descriptor_length},
    {"length_4096", [](const bytes&) { return frame_pack(part_messages, bytes(4096, 0)); },
     pack_error::bad_descriptor_length},
    {"length_negative",
     [](const bytes& g) {
         bytes b = g;
         // Bytes 2 and 3 of the four-byte header hold the descriptor length. With both at 0xFF it
         // is -1 as a signed 16-bit number and 65535 as an unsigned one, and either must be
         // refused.
         b[2] = 0xFF;
         b[3] = 0xFF;
         return b;
     },
     pack_error::bad_descriptor_length},
    {"checksum",
     [](const bytes& g) {
         bytes b = g;
         // This pack has no audio items, so its last byte is the descriptor checksum. Flipping a
         // bit makes it differ whatever its value was.
         b[b.size() - 1] ^= 0x01;
         return b;
     },
     pack_error::descriptor_checksum},
    {"cut_inside_descriptor", [](const bytes& g) { return bytes(g.begin(), g.begin() + 10); },
     pack_error::descriptor_cut_short},
    {"cut_before_checksum", [](const bytes& g) { return bytes(g.begin(), g.end() - 1); },
     pack_error::descriptor_cut_short},
    {"count_top_bit",
     [](const bytes&) {
         bytes d = good_descriptor();
         // The low seven bits still give the true count of 1. A reader that masked off the top bit
         // would accept this descriptor, so the bit itself has to cause the refusal.
         d[0] = 0x81;
         return frame_pack(part_messages, d);
     },
     pack_error::descriptor_outside},
    {"count_overruns_descriptor",
     [](const bytes&) {
         bytes d = good_descriptor();
         // Only one entry is present, so the reader takes the text fields behind it for entries
         // two and three and runs out of descriptor. It must stop at the descriptor's end instead
         // of reading on into the checksum.
         d[0] = 3;
         return frame_pack(part_messages, d);
     },
     pack_error::descriptor_outside},
    {"text_overruns_descriptor",
     [](const bytes&) {
         bytes d = good_descriptor();
         // The shortened descriptor is framed again with its new length, so only the text's own
         // length reaches past the end.
         d.resize(d.size() - 2); // into the reminder text
         return frame_pack(part_messages, d);
     },
     pack_error::descriptor_outside},
    {"music_part_missing",
     [](const bytes&) { return frame_pack(part_messages | part_music, good_descriptor()); },
     pack_error::descriptor_outside},
};

// An installation that imported one pack, offered a bad one: the bad pack is refused for
// `reason` and changes nothing, not the state, not the slot flags, not a byte of any file (the
// pack file included), and no step runs after the refusal.
void expect_refused_unchanged(const bytes& bad, pack_error reason) {
    temp_dir dir;
    pack_program prog(dir.path());
    program& p = prog.p;
    const auto a = random_samples(500, 9);
    // The installation starts with a message, a note and background music, so a refused pack that
    // cleared or replaced any of them would change the encoded state.
    descriptor old = messages_only({message(5, a.size(), "Old")});
    set_text(old.messages->pack_info.note, "old note");
    old.music.emplace();
    old.music->background_music = {music(6, 77)};
    write_file(dir.path() / "audpck.qor",
               *build_pack(old, std::vector<pack_sound>{{5, a}, {6, random_samples(77, 6)}}));
    ASSERT_TRUE(import_all(p));

    // The snapshot is taken after the good import and before the bad pack is offered. Slot flags
    // are saved and compared on their own next to the encoded state.
    const bytes before = encode_state(p);
    const auto flags = p.store.flag_table();
    write_file(dir.path() / "audpck.qor", bad);
    // Listed after the bad pack has been written, so the final comparison also fails if the import
    // deletes or alters that pack, or leaves a partly decoded sound behind.
    const auto files = files_in(dir.path());
    EXPECT_FALSE(import_all(p));
    EXPECT_EQ(p.import.error, reason) << pack_error_text(p.import.error);
    EXPECT_FALSE(import_step(p));
    EXPECT_EQ(encode_state(p), before);
    EXPECT_EQ(p.store.flag_table(), flags);
    EXPECT_FALSE(p.import.input.is_open());
    EXPECT_EQ(files_in(dir.path()), files);
}

class descriptor_reject : public ::testing::TestWithParam<reject_case> {};

TEST_P(descriptor_reject, changes_nothing) {
    const reject_case& c = GetParam();
    expect_refused_unchanged(c.make(frame_pack(part_messages, good_descriptor())), c.reason);
}

INSTANTIATE_TEST_SUITE_P(packs, descriptor_reject, ::testing::ValuesIn(kRejectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A good descriptor with damaged audio: message 1 (900 samples) and message 2 (speech), whose
// sounds follow in that order, or a hand-made item in place of them.
struct damaged_audio_case {
    const char* name;
    bytes (*damage)(bytes pack, std::size_t second_item); // offset of the second item header
    pack_error reason;
};

// An item header for a sound of `length` samples, then the checksum byte of an empty stream,
// which a decoder that took the length for negative would accept as a whole, empty sound.
bytes empty_item_claiming(std::uint32_t length) {
    bytes out;
    out.reserve(item_header_size + 1); // one allocation (and no false -Wstringop-overflow)
    byte_writer w(out);
    // Id 1 together with this length equals one of the waiting entries in the damaged-audio pack,
    // so an item accepted by mistake would find an entry to bind to.
    encode_item_header({1, length, 0}, w);
    w.u8(0x7D);
    return out;
}

const damaged_audio_case kDamagedAudioCases[] = {
    {"cut_inside_the_second_sound",
     [](bytes b, std::size_t) {
         // The speech stream has to be longer than 3000 bytes for the cut to fall inside it. If
         // the speech sample became much shorter, the cut would reach the item header and give
         // another reason.
         b.resize(b.size() - 3000);
         return b;
     },
     pack_error::sound_cut_short},
    {"cut_right_before_the_last_stream_checksum",
     [](bytes b, std::size_t) {
         b.pop_back();
         return b;
     },
     pack_error::sound_cut_short},
    {"first_stream_checksum_flipped",
     [](bytes b, std::size_t second) {
         // The byte just before the second header is the checksum that closes the first sound. The
         // second sound is intact, yet the whole pack must be refused.
         b[second - 1] ^= 0x40;
         return b;
     },
     pack_error::sound_checksum},
    {"second_item_a_piece",
     [](bytes b, std::size_t second) {
         // Offset 8 lies behind the id and the length in the 12-byte item header. A value of 1
         // there marks the item as a piece of a sound, which the import does not take.
         b[second + 8] = 1;
         return b;
     },
     pack_error::item_is_piece},
    {"stray_byte_after_the_last_item",
     [](bytes b, std::size_t) {
         b.push_back(0);
         return b;
     },
     pack_error::item_cut_short},
    {"eleven_stray_bytes_after_the_last_item",
     [](bytes b, std::size_t) {
         // Eleven bytes are one short of an item header, the longest tail that cannot hold one.
         // Together with the single stray byte this covers both ends of that range.
         b.insert(b.end(), 11, 0x7D);
         return b;
     },
     pack_error::item_cut_short},
    {"length_2_to_the_31",
     [](bytes b, std::size_t) {
         // The smallest length that turns negative as a signed 32-bit number, -2147483648. The
         // item comes after two good ones, so the refusal must still undo nothing and apply
         // nothing. The all-ones case does the same with -1.
         const bytes item = empty_item_claiming(0x80000000u);
         b.insert(b.end(), item.begin(), item.end());
         return b;
     },
     pack_error::item_too_long},
    {"length_all_ones",
     [](bytes b, std::size_t) {
         const bytes item = empty_item_claiming(0xFFFFFFFFu);
         b.insert(b.end(), item.begin(), item.end());
         return b;
     },
     pack_error::item_too_long},
};

class damaged_audio : public ::testing::TestWithParam<damaged_audio_case> {};

TEST_P(damaged_audio, refuses_the_whole_pack) {
    const auto a = random_samples(900, 1);
    const auto b = speech_samples();
    // Entries with the lengths of the hand-made items wait too, so a sound bound by mistake
    // would show in the state.
    const bytes whole =
        *build_pack(messages_only({message(1, a.size()), message(2, b.size()),
                                   message(1, 0x80000000u), message(1, 0xFFFFFFFFu)}),
                    std::vector<pack_sound>{{1, a}, {2, b}});
    // The second item is the last thing in the pack, so encoding it alone and subtracting its size
    // gives the offset of its header.
    const std::size_t second = whole.size() - audio_item({2, b}).size();
    expect_refused_unchanged(GetParam().damage(whole, second), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(packs, damaged_audio, ::testing::ValuesIn(kDamagedAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(pack_import_test, missing_pack_is_not_an_import) {
    EXPECT_FALSE(begin_import(p));
    EXPECT_EQ(p.import.error, pack_error::not_found);
    EXPECT_FALSE(import_step(p));
    // Adding a source directory gives a second place to look. The installation directory stays
    // first, and a relative source directory is resolved against the installation.
    set_text(p.load_source.source_directory, "packs");
    EXPECT_EQ(pack_file_places(p), (std::vector<std::filesystem::path>{
                                       pack_path(), dir.path() / "packs" / "audpck.qor"}));
}

// 65536 samples of silence are exactly 4096 stream bytes: the sound ends with the first block
// and its checksum byte is the first of the next one, before the following item header.
TEST_F(pack_import_test, stream_ending_at_a_block_end_reads_the_checksum_from_the_next) {
    const std::vector<std::int8_t> silence(65536, 0);
    const auto b = random_samples(100, 3);
    // Guards the premise of the test: at 16 silent samples per stream byte, 65536 samples fill
    // 4096 bytes. If the encoder packed silence differently, the sounds could still import
    // correctly without meeting the block boundary.
    ASSERT_EQ(encode_stream(silence).size(), 4096u);
    put_pack(*build_pack(messages_only({message(1, silence.size()), message(2, b.size())}),
                         std::vector<pack_sound>{{1, silence}, {2, b}}));
    std::vector<completed_sound> done;
    // Set before the import starts, so starting it must leave the callback in place. The sounds
    // are reported in pack order, and ok tells whether the sound arrived whole.
    p.import.on_sound_complete = [&](const completed_sound& s) { done.push_back(s); };
    ASSERT_TRUE(import_all(p));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0].ok);
    EXPECT_TRUE(done[1].ok);
    EXPECT_EQ(sound_file(p.messages.items[0].slot), bytes_of(silence));
    EXPECT_EQ(sound_file(p.messages.items[1].slot), bytes_of(b));
}

// The check of a long pack takes a block per step, like the import, and changes nothing until
// the last item has been found whole; a load cancelled during the check leaves all as it was.
TEST_F(pack_import_test, the_check_runs_a_block_per_step_and_applies_at_its_end) {
    const auto a = random_samples(30000, 11); // several blocks of stream
    const bytes pack = *build_pack(messages_only({message(1, a.size(), "Checked")}),
                                   std::vector<pack_sound>{{1, a}});
    ASSERT_GT(pack.size(), 3 * import_block_size);
    put_pack(pack);
    const bytes before = encode_state(p);
    ASSERT_TRUE(begin_import(p));
    int check_steps = 0;
    // import.check is set only while the check is running. The state is compared before a step and
    // not after it, because the step that ends the check also applies the descriptor. By then the
    // entry has its name, while its audio is still to be decoded.
    while (p.import.check) {
        EXPECT_EQ(encode_state(p), before) << "applied before the check ended";
        ASSERT_TRUE(import_step(p));
        ++check_steps;
    }
    EXPECT_GE(check_steps, 3);
    EXPECT_EQ(p.messages.items[0].name_text(), "Checked");
    // import_step returns false both at the end and on failure, so the loop alone proves nothing;
    // the comparison of the decoded sound does.
    while (import_step(p)) {
    }
    EXPECT_EQ(sound_file(p.messages.items[0].slot), bytes_of(a));

    // The finished import deleted the pack, so it has to be written again for the cancelled
    // attempt.
    put_pack(pack);
    const bytes imported = encode_state(p);
    ASSERT_TRUE(begin_import(p));
    ASSERT_TRUE(import_step(p));
    close_import_files(p);
    EXPECT_EQ(encode_state(p), imported);
    EXPECT_EQ(read_file(pack_path()), pack);
}

TEST_F(pack_import_test, no_free_slot_ends_the_import_and_keeps_the_pack) {
    const auto a = random_samples(50, 6);
    const bytes pack =
        *build_pack(messages_only({message(1, a.size())}), std::vector<pack_sound>{{1, a}});
    put_pack(pack);
    // Slots are only flagged as used; no sound files are created for them. That is enough to leave
    // the search for a free slot with nothing.
    for (int s = 0; s < slot_count; ++s) {
        p.store.mark_in_use(s);
    }
    ASSERT_TRUE(begin_checked(p));
    // The check does not need a slot, so it passes and the descriptor is applied. Only the first
    // step after it fails, which leaves the new entry in the table with slot -1, unlike a refused
    // pack, which changes no table.
    EXPECT_FALSE(import_step(p));
    EXPECT_EQ(p.import.error, pack_error::no_free_slot);
    EXPECT_EQ(p.messages.items[0].slot, -1);
    EXPECT_EQ(read_file(pack_path()), pack) << "a failed import keeps the pack for another try";
}

TEST_F(pack_import_test, pack_without_parts_only_delivers_audio_to_waiting_entries) {
    const auto a = random_samples(600, 7);
    const auto stray = random_samples(60, 8);
    // An entry waits for its sound, as one does whose sound failed its checksum on the way.
    p.messages.items[0] = message(1, a.size(), "Kept");
    p.messages.count = 1;
    const bytes before = encode_state(p);

    // A descriptor without parts leaves the tables alone, so message 1 is still the entry placed
    // by hand and the first item matches it by id and length. Id 99 matches nothing.
    put_pack(*build_pack(descriptor{}, std::vector<pack_sound>{{1, a}, {99, stray}}));
    ASSERT_TRUE(import_all(p));
    EXPECT_EQ(p.messages.count, 1);
    EXPECT_EQ(p.messages.items[0].name_text(), "Kept");
    const int kept = p.messages.items[0].slot;
    ASSERT_TRUE(valid_slot(kept));
    EXPECT_EQ(sound_file(kept), bytes_of(a));
    const int stray_slot = kept + 1; // every item is decoded, into the next free slot
    EXPECT_EQ(sound_file(stray_slot), bytes_of(stray));

    reclaim(p); // the sound no entry waits for goes at the next reclaim
    EXPECT_FALSE(std::filesystem::exists(dir.path() / audio_file_name(stray_slot)));
    EXPECT_EQ(sound_file(kept), bytes_of(a));
    // The slot is the one field the import was meant to change. Putting it back to -1 lets the
    // whole encoded state be compared with the one taken beforehand.
    p.messages.items[0].slot = -1;
    EXPECT_EQ(encode_state(p), before) << "no table or text changed";
}

TEST_F(pack_import_test, closing_mid_import_keeps_what_was_done) {
    const auto a = random_samples(100, 9);
    const auto b = random_samples(20000, 10); // several blocks
    put_pack(*build_pack(messages_only({message(1, a.size()), message(2, b.size())}),
                         std::vector<pack_sound>{{1, a}, {2, b}}));
    ASSERT_TRUE(begin_checked(p));
    ASSERT_TRUE(import_step(p)); // the first sound
    ASSERT_TRUE(import_step(p)); // the first block of the second
    close_import_files(p);
    EXPECT_TRUE(valid_slot(p.messages.items[0].slot));
    // An entry receives its slot only when its sound is complete, so a half-decoded sound leaves
    // it waiting.
    EXPECT_EQ(p.messages.items[1].slot, -1);
    EXPECT_TRUE(std::filesystem::exists(pack_path())) << "a cancelled import keeps the pack";
    // The first sound holds slot 0. The unfinished one must not keep slot 1 reserved, so the next
    // search finds it free again.
    EXPECT_EQ(p.store.find_free_slot(), 1);
}

struct directory_case {
    const char* name;
    const char* source_directory; // "@" stands for the absolute path of the test directory
};

// All four spellings must lead to the same directory. A trailing backslash counts as a separator
// too, even where the platform would treat it as an ordinary character in a file name.
const directory_case kDirectoryCases[] = {
    {"absolute", "@/packs"},
    {"absolute_with_slash", "@/packs/"},
    {"absolute_with_backslash", "@/packs\\"},
    {"relative_to_the_installation", "packs"},
};

class source_directory : public ::testing::TestWithParam<directory_case> {};

TEST_P(source_directory, second_place_tried_and_deleted_from) {
    temp_dir dir;
    pack_program prog(dir.path() / "inst");
    std::filesystem::create_directories(dir.path() / "inst" / "packs");
    std::string text = GetParam().source_directory;
    if (text[0] == '@') {
        // substr(1) drops the marker and keeps the slash, so "@/packs" becomes the installation's
        // absolute path followed by "/packs".
        text = (dir.path() / "inst").string() + text.substr(1);
    }
    set_text(prog.p.load_source.source_directory, text);
    // The installation directory itself holds no pack, so the first place comes up empty and the
    // import moves on to the second. The pack found there is deleted after success as well.
    const auto pack = dir.path() / "inst" / "packs" / "audpck.qor";
    const descriptor far = messages_only({message(1, 2, "Far")});
    write_file(pack, *build_pack(far, sounds_of(far)));
    ASSERT_TRUE(import_all(prog.p));
    EXPECT_EQ(prog.p.messages.items[0].name_text(), "Far");
    EXPECT_FALSE(std::filesystem::exists(pack));
}

INSTANTIATE_TEST_SUITE_P(paths, source_directory, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Packs lie in both the usual place and the explicit one, with different ids and names, so the
// imported name tells which was read. Both files must remain: the explicit pack is kept on
// success, and the usual one is never opened for the import.
TEST_F(pack_import_test, explicit_pack_path_is_the_only_place_tried) {
    const descriptor here = messages_only({message(1, 2, "Here")});
    put_pack(*build_pack(here, sounds_of(here)));
    const auto other = dir.path() / "other.qor";
    const descriptor there = messages_only({message(3, 4, "There")});
    write_file(other, *build_pack(there, sounds_of(there)));
    p.import.pack_path = other;
    EXPECT_EQ(pack_file_places(p), std::vector<std::filesystem::path>{other});
    ASSERT_TRUE(import_all(p));
    EXPECT_EQ(p.import.error, pack_error::none);
    EXPECT_EQ(p.messages.items[0].name_text(), "There");
    EXPECT_TRUE(std::filesystem::exists(other)) << "the user's own pack is never deleted";
    EXPECT_TRUE(std::filesystem::exists(pack_path()));
}

} // namespace
} // namespace qorlum::test
