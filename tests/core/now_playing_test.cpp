/*
 * Puts the player's state together by hand and checks the words and yes-or-no answers derived from
 * it. The programme cases set the sequencer, the scheduler, the voice and the music directly, take
 * a now_playing from the program, and compare the text made from it. The other cases go straight
 * to one function: the brief status, the countdown wording, the trouble lines, whether there is
 * anything to play, and whether the pack is out of date. No sequencer step runs, so each
 * expectation rests only on the values its case sets.
 */
#include "session/now_playing.h"

#include "programme_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qorlum::test {
namespace {

using enum sequencer_phase;

// Countdowns are in samples, and this many make one second in the expected words.
constexpr std::int32_t second = 11025;
constexpr std::int16_t linked_slot = 11;
// The wait for a linked message is the countdown plus this length. In the linked case the
// countdown is 2 * 11025 - 20000 = 2050 samples; adding 20000 gives 22050, which reads as 2
// seconds.
constexpr std::int32_t linked_play_length = 20000;

// Message indices of the fixture's table.
constexpr int welcome = 0;
// These numbers must follow the order of the add_message calls in the test body, since each call
// takes the next place in the table.
constexpr int opening = 1;
constexpr int unnamed = 2;
constexpr int lost = 3;   // its audio is gone
constexpr int linked = 4; // plays over linked music 0
// Not a value the scheduler is given: the test turns it into the table's count, one past the last
// message.
constexpr int none = -1;
constexpr std::int16_t replaced_slot = 40; // audio no record names any more

struct programme_case {
    const char* name;
    sequencer_phase phase;
    // In samples, so a case can sit a single sample away from a change of wording.
    std::int32_t countdown;
    int pending;         // message index the sequencer has chosen; none: the table's count
    std::int16_t spoken; // slot the voice player reads; -1: silent
    bool music;          // a music file is open
    // The expected text without its heading line, which the test puts in front.
    const char* status;
};

// What is heard comes from the voice slot and what is next from the pending index, so the two can
// differ: while slot 0 still speaks Welcome, the pending message may already be Opening hours. The
// MESSAGE rows expect no Next line at all, and the NEXT_MUSIC row names the message without a
// time. Where a time is given after music, the dip is added back: 12 seconds less half_dip must
// still read as 12 seconds.
const programme_case kProgrammeCases[] = {
    {"nothing_to_play", WAITING, 10 * second, none, -1, false,
     "Playing: nothing\nNext: no message is due"},
    {"music_waiting_for_a_message", WAITING, 10 * second, none, -1, true,
     "Playing: music\nNext: no message is due"},
    // The dip of 0.4 s comes before the message.
    {"music_then_the_pending_message", MUSIC, 12 * second - half_dip, welcome, -1, true,
     "Playing: music\nNext: Welcome, in 12 seconds"},
    {"dipping_for_the_message", DUCKING, 1, opening, -1, true,
     "Playing: music\nNext: Opening hours, in 1 second"},
    {"message_over_music", MESSAGE, 3 * second, opening, 1, true,
     "Playing: music and Opening hours"},
    {"message_without_music", MESSAGE, 3 * second, welcome, 0, false, "Playing: Welcome"},
    // The step 0.4 s before a message's end has chosen the next one while it still speaks.
    {"end_of_a_message_with_the_next_chosen", MUSIC, 90 * second - half_dip, opening, 0, true,
     "Playing: music and Welcome\nNext: Opening hours, in 1 minute 30 seconds"},
    {"next_music_still_to_be_chosen", NEXT_MUSIC, half_dip, welcome, -1, true,
     "Playing: music\nNext: Welcome"},
    // The linked music's play length comes first.
    {"linked_music_then_its_message", LINKED_MUSIC, 2 * second - linked_play_length, linked, -1,
     true, "Playing: music\nNext: Linked, in 2 seconds"},
    {"silence_then_the_message", NO_MUSIC, 0, welcome, -1, false,
     "Playing: nothing\nNext: Welcome, now"},
    {"unnamed_message", MESSAGE, second, unnamed, 2, false, "Playing: unnamed message"},
    {"pending_message_lost_its_audio", MUSIC, 5 * second, lost, -1, true,
     "Playing: music\nNext: no message is due"},
    {"spoken_audio_replaced_by_an_import", MESSAGE, second, none, replaced_slot, true,
     "Playing: music and unnamed message"},
};

class programme_status_test : public testing::TestWithParam<programme_case> {};

TEST_P(programme_status_test, says_what_plays_and_what_comes_next) {
    const programme_case& c = GetParam();
    installation inst;
    program& p = inst.p;
    const auto sound = constant_bytes(4000, 3);
    // The files must exist before a slot is opened for playback below. Slot 10 is the open music
    // and has no record, which is enough because the text says only "music". The int{} casts give
    // the braced list one element type, without which it would not compile.
    for (int slot : {0, 1, 2, 5, 10, int{linked_slot}, int{replaced_slot}}) {
        inst.write_audio(slot, sound);
    }
    inst.add_message(0, 4000, 72).set_name("Welcome");
    inst.add_message(1, 4000, 72).set_name("Opening hours");
    inst.add_message(2, 4000, 72).set_name("");
    // Slot -1 makes a record without audio, so it can be pending and still not be announced.
    inst.add_message(-1, 4000, 72).set_name("Lost");
    // The last argument links the message to entry 0 of the linked music, which is added just
    // below.
    inst.add_message(5, 4000, 72, 0).set_name("Linked");
    inst.add_music(p.linked_music, linked_slot, 4000, 0, linked_play_length, 1);

    p.sequencer.state = c.phase;
    p.sequencer.countdown = c.countdown;
    p.scheduler.current_message =
        static_cast<std::int8_t>(c.pending == none ? p.messages.count : c.pending);
    // Slot 0 is a real slot, so only negative values mean silence.
    if (c.spoken >= 0) {
        p.voice.slot = c.spoken;
        p.voice.file = p.store.open_for_playback(c.spoken);
        p.voice.remaining = 1000;
        // Stops the case here if the audio did not open, rather than letting it fail later on a
        // misleading status text.
        ASSERT_TRUE(p.voice.file);
    }
    if (c.music) {
        p.music.slot = 10;
        p.music.file = p.store.open_for_playback(10);
        ASSERT_TRUE(p.music.file);
    }
    const now_playing n = now_playing_of(p);
    EXPECT_EQ(status_text(n, {}), std::string("On Hold Messages\n") + c.status);
}

INSTANTIATE_TEST_SUITE_P(cases, programme_status_test, testing::ValuesIn(kProgrammeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A message takes precedence over the music, and the upcoming message is not mentioned: with next
// set to Welcome the brief text is still "music".
TEST(programme_status_test, brief_names_the_message_else_the_music) {
    now_playing n;
    EXPECT_EQ(brief_status(n), "");
    n.music = true;
    n.next = "Welcome";
    EXPECT_EQ(brief_status(n), "music");
    n.message = "Opening hours";
    EXPECT_EQ(brief_status(n), "Opening hours");
}

struct countdown_case {
    std::int32_t samples;
    const char* words;
};

// Part seconds round up, so 11026 samples read as 2 seconds and "now" is left for zero and below.
// From one hour on the seconds are dropped: 3 h 20 min 5 s loses its 5. The INT32_MAX row also
// guards the rounding itself, because adding 11024 before dividing would overflow 32 bits.
const countdown_case kCountdownCases[] = {
    {-5, "now"},
    {0, "now"},
    {1, "in 1 second"},
    {second, "in 1 second"},
    {second + 1, "in 2 seconds"},
    {59 * second, "in 59 seconds"},
    {60 * second, "in 1 minute"},
    {125 * second, "in 2 minutes 5 seconds"},
    {3600 * second, "in 1 hour"},
    {(3 * 3600 + 20 * 60 + 5) * second, "in 3 hours 20 minutes"},
    // A gap near the top of the 32-bit countdown: 194783 seconds, rounded up.
    {INT32_MAX, "in 54 hours 6 minutes"},
};

class countdown_words_test : public testing::TestWithParam<countdown_case> {};

TEST_P(countdown_words_test, rounds_up_to_whole_seconds) {
    EXPECT_EQ(countdown_words(GetParam().samples), GetParam().words);
}

// Without a name generator the cases are numbered, as their words contain spaces and repeat, which
// test names may not.
INSTANTIATE_TEST_SUITE_P(cases, countdown_words_test, testing::ValuesIn(kCountdownCases));

// All the flags are set at once to fix the order of the lines as well as their wording. The checks
// of any() at the end cover no trouble and two of the flags on their own.
TEST(programme_status_test, each_trouble_adds_its_line_after_the_programme) {
    now_playing n;
    n.music = true;
    player_trouble t;
    t.output_retrying = true;
    t.output_lost = true;
    t.save_failing = true;
    t.pack_out_of_date = true;
    t.log_failing = true;
    EXPECT_EQ(status_text(n, t), "On Hold Messages\nPlaying: music\nNext: no message is due\n"
                                 "The sound output does not open; trying again every 5 seconds\n"
                                 "The sound output was lost; the callers hear nothing until it is "
                                 "back\n"
                                 "The changes could not be saved; trying again\n"
                                 "The messages are out of date\n"
                                 "The record of what played cannot be written; the sound plays "
                                 "on");
    EXPECT_TRUE(t.any());
    EXPECT_FALSE(player_trouble{}.any());
    EXPECT_TRUE(player_trouble{.output_lost = true}.any());
    EXPECT_TRUE(player_trouble{.log_failing = true}.any());
}

// Nothing to play: no message and no background music with audio; a record whose audio is
// gone does not count, one sound of either kind does.
struct nothing_case {
    const char* name;
    // One record is made for each slot listed; -1 is a record without audio.
    std::vector<std::int16_t> message_slots;
    std::vector<std::int16_t> music_slots;
    bool nothing;
};

const nothing_case kNothingCases[] = {
    {"an_empty_installation", {}, {}, true},
    {"records_without_audio", {-1, -1}, {-1}, true},
    {"one_message_with_audio", {-1, 4}, {}, false},
    {"music_alone", {}, {7}, false},
};

class nothing_to_play_test : public testing::TestWithParam<nothing_case> {};

TEST_P(nothing_to_play_test, only_when_no_entry_holds_audio) {
    program p;
    // The slots go straight into the tables and no audio file is written, so the answer has to
    // come from the slot numbers alone. The count is raised as each entry is filled, because
    // entries beyond it are not part of the table.
    for (const std::int16_t slot : GetParam().message_slots) {
        p.messages.items[static_cast<std::size_t>(p.messages.count++)].slot = slot;
    }
    for (const std::int16_t slot : GetParam().music_slots) {
        p.background_music.items[static_cast<std::size_t>(p.background_music.count++)].slot = slot;
    }
    EXPECT_EQ(nothing_to_play(p), GetParam().nothing);
}

INSTANTIATE_TEST_SUITE_P(cases, nothing_to_play_test, testing::ValuesIn(kNothingCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct pack_age_case {
    const char* name;
    // Seconds relative to the program's clock; negative means the due time has passed.
    std::int32_t due_from_now;
    std::optional<std::int32_t> reminded_from_now; // the due time right after the reminder
    bool out_of_date;
};

// After a reminder the due time lies in the future, so the time alone cannot tell an old pack from
// a new one. The remembered value decides: due at 86401 with 86401 remembered is still the old
// pack, while due at 30 * 86400 with 86401 remembered is a new one.
const pack_age_case kPackAgeCases[] = {
    {"due_later", 10, std::nullopt, false},
    {"due_now_is_not_past", 0, std::nullopt, false},
    {"due_passed", -1, std::nullopt, true},
    // The reminder moved the due time a day on: the pack stays out of date.
    {"reminded_moves_the_due_time_on", 86401, 86401, true},
    // A new pack brought another due time.
    {"new_pack_after_the_reminder", 30 * 86400, 86401, false},
};

class pack_age_test : public testing::TestWithParam<pack_age_case> {};

TEST_P(pack_age_test, out_of_date_from_the_due_time_until_a_new_pack) {
    installation inst;
    program& p = inst.p;
    // The clock is read once, before either time is worked out. Both are offsets from the same
    // now, so equal offsets in a case give exactly equal times.
    p.update_clock();
    p.reminder.reminder_due = p.clock.now + GetParam().due_from_now;
    std::optional<std::int32_t> reminded;
    if (GetParam().reminded_from_now) {
        reminded = p.clock.now + *GetParam().reminded_from_now;
    }
    EXPECT_EQ(pack_out_of_date(p, reminded), GetParam().out_of_date);
}

INSTANTIATE_TEST_SUITE_P(cases, pack_age_test, testing::ValuesIn(kPackAgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
