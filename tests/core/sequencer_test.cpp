#include "playback/scheduler.h"
#include "playback/sequencer.h"

#include "programme_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorlum::test {
namespace {

using enum sequencer_phase;

constexpr std::uint32_t message_length = 30000;
constexpr std::int32_t play_length = 20000;
constexpr std::int16_t music_a = 10; // slots of the two background musics
constexpr std::int16_t music_b = 11;

// Every message is 30000 samples of `voice` bytes (of which `voice_file` bytes are on disk,
// -1: all of them, -2: no file), each with its music link. Background music A and B loop
// 20000 samples of `music_a`/`music_b` bytes at unity, duck at -6, play 20000 samples first.
struct sounds {
    std::int8_t voice = 1;
    std::int8_t a = 0;
    std::int8_t b = 0;
    long voice_file = -1;
    bool a_file = true;
    std::uint8_t a_repeats = 2;
};

void build(installation& inst, const sounds& s, const std::vector<std::int8_t>& links) {
    for (std::size_t i = 0; i < links.size(); ++i) {
        auto slot = static_cast<std::int16_t>(i);
        if (s.voice_file != -2) {
            std::size_t size =
                s.voice_file == -1 ? message_length : static_cast<std::size_t>(s.voice_file);
            inst.write_audio(slot, constant_bytes(size, s.voice));
        }
        inst.add_message(slot, message_length, 72, links[i]);
    }
    if (s.a_file) {
        inst.write_audio(music_a, constant_bytes(play_length, s.a));
    }
    inst.write_audio(music_b, constant_bytes(play_length, s.b));
    inst.add_music(inst.p.background_music, music_a, play_length, 0, play_length, s.a_repeats);
    inst.add_music(inst.p.background_music, music_b, play_length, 0, play_length, 2);
}

struct window {
    std::int64_t from;
    std::int64_t to; // exclusive
    std::int16_t value;
};

// The output holds `value` inside each window and silence everywhere else.
void expect_windows(const std::vector<std::int16_t>& out, const std::vector<window>& windows) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t want = 0;
        for (const window& w : windows) {
            if (static_cast<std::int64_t>(i) >= w.from && static_cast<std::int64_t>(i) < w.to) {
                want = w.value;
            }
        }
        ASSERT_EQ(out[i], want) << "sample " << i;
    }
}

// The output holds `value` inside the window (other samples are not looked at).
void expect_inside(const std::vector<std::int16_t>& out, const window& w) {
    for (std::int64_t i = w.from; i < w.to; ++i) {
        ASSERT_EQ(out[static_cast<std::size_t>(i)], w.value) << "sample " << i;
    }
}

struct step {
    std::int64_t sample;
    sequencer_phase state;
    sequencer_phase next_state;
    std::int8_t current_message;
    std::int8_t current_music;
};

// The first events after playback start, in order, at their sample positions.
void expect_steps(const programme& run, sequencer_phase start_state,
                  const std::vector<step>& steps) {
    ASSERT_FALSE(run.events.empty());
    EXPECT_TRUE(run.events[0].start);
    EXPECT_EQ(run.events[0].next_state, start_state);
    ASSERT_GT(run.events.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const event_row& got = run.events[i + 1];
        const step& want = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at sample " + std::to_string(want.sample));
        EXPECT_EQ(got.sample, want.sample);
        EXPECT_EQ(got.state, want.state);
        EXPECT_EQ(got.next_state, want.next_state);
        EXPECT_EQ(got.current_message, want.current_message);
        EXPECT_EQ(got.current_music, want.current_music);
    }
}

// The gap depends only on the message table and the clock, so it is the same for every run.
std::int32_t gap_of(installation& inst) {
    return rotation_terms_of(inst.p.messages, inst.p.clock).gap;
}

TEST(sequencer_test, without_music_or_messages_it_asks_every_ten_seconds_in_silence) {
    installation inst;
    programme run = play(inst.p, 400000);
    EXPECT_EQ(run.events[0].countdown, 8820);
    expect_steps(run, WAITING,
                 {{8820, WAITING, WAITING, 0, 0},
                  {119070, WAITING, WAITING, 0, 0},
                  {229320, WAITING, WAITING, 0, 0},
                  {339570, WAITING, WAITING, 0, 0}});
    expect_windows(run.out, {});
}

TEST(sequencer_test, music_without_an_eligible_message_loops_and_never_changes) {
    installation inst;
    inst.write_audio(music_a, pattern_bytes(6000));
    inst.add_music(inst.p.background_music, music_a, 5000, 1000, play_length, 2);
    inst.write_audio(music_b, constant_bytes(1000, 20));
    inst.add_music(inst.p.background_music, music_b, 1000, 0, play_length, 2);
    inst.write_audio(0, constant_bytes(message_length, 1));
    inst.add_message(0, message_length, 72).override = forced_inactive;
    programme run = play(inst.p, 400000);
    expect_steps(run, WAITING,
                 {{15590, WAITING, WAITING, 1, 0},
                  {125840, WAITING, WAITING, 1, 0},
                  {236090, WAITING, WAITING, 1, 0},
                  {346340, WAITING, WAITING, 1, 0}});
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < run.out.size(); ++i, ++offset) {
        if (offset == 5000) {
            offset = 1000;
        }
        ASSERT_EQ(run.out[i], pattern_byte(offset) * 128) << "sample " << i;
    }
}

TEST(sequencer_test,
     a_music_with_repeat_count_two_carries_two_messages_then_the_next_starts_at_full_level) {
    installation voices;
    build(voices, {.voice = 1}, {-1});
    const std::int64_t g = gap_of(voices);
    const std::int64_t second = 50000 + g; // the second message starts here
    const std::int64_t next_music = second + message_length;
    programme run = play(voices.p, next_music + 30000);
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 0, 0},
                  {45590, MESSAGE, MUSIC, 0, 0},
                  {45590 + g, MUSIC, DUCKING, 0, 0},
                  {second, DUCKING, MESSAGE, 0, 0},
                  {second + 25590, MESSAGE, NEXT_MUSIC, 0, 0},
                  {next_music, NEXT_MUSIC, MUSIC, 0, 1},
                  {next_music + 15590, MUSIC, DUCKING, 0, 1}});
    // The first message over B starts play_length samples after B did.
    expect_windows(run.out, {{20000, 50000, 128},
                             {second, next_music, 128},
                             {next_music + play_length, next_music + 30000, 128}});

    // Music B alone: silent until its start, then at its full level 20 * 1024 >> 3.
    installation b;
    build(b, {.voice = 0, .b = 20}, {-1});
    programme run_b = play(b.p, next_music + 30000);
    expect_windows(
        std::vector<std::int16_t>(run_b.out.begin(), run_b.out.begin() + next_music + 15590),
        {{next_music, next_music + 15590, 2560}});

    // Music A alone: full level until the first dip; silent once B has replaced it.
    installation a;
    build(a, {.voice = 0, .a = 10}, {-1});
    programme run_a = play(a.p, next_music + 30000);
    expect_inside(run_a.out, {0, 15591, 1280});
    EXPECT_NE(run_a.out[static_cast<std::size_t>(second + 25590)], 0);
    expect_inside(run_a.out, {next_music, next_music + 30000, 0});
}

TEST(sequencer_test, a_linked_music_without_audio_keeps_the_music_for_one_message) {
    installation inst;
    build(inst, {.voice = 1}, {0, -1});
    inst.add_music(inst.p.linked_music, -1, play_length, 0, play_length, 1);
    const std::int64_t g = gap_of(inst);
    const std::int64_t cycle = message_length + g; // from one message start to the next
    programme run = play(inst.p, 20000 + 3 * cycle + 20000);
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 0, 0},
                  {45590, MESSAGE, MUSIC, 1, 0},
                  {45590 + g, MUSIC, DUCKING, 1, 0},
                  {20000 + cycle, DUCKING, MESSAGE, 1, 0},
                  {45590 + cycle, MESSAGE, MUSIC, 0, 0}, // linked music has no audio
                  {45590 + cycle + g, MUSIC, DUCKING, 0, 0},
                  {20000 + 2 * cycle, DUCKING, MESSAGE, 0, 0},
                  {45590 + 2 * cycle, MESSAGE, NEXT_MUSIC, 1, 0}, // repeats_left was 1
                  {50000 + 2 * cycle, NEXT_MUSIC, MUSIC, 1, 1}});
    expect_windows(run.out, {{20000, 50000, 128},
                             {20000 + cycle, 50000 + cycle, 128},
                             {20000 + 2 * cycle, 50000 + 2 * cycle, 128},
                             {70000 + 2 * cycle, 100000 + 2 * cycle, 128}});
}

TEST(sequencer_test, a_linked_music_with_audio_plays_before_its_message) {
    installation inst;
    build(inst, {.voice = 0}, {-1, 0});
    inst.write_audio(20, constant_bytes(10000, 30));
    inst.add_music(inst.p.linked_music, 20, 10000, 0, 10000, 1);
    programme run = play(inst.p, 150000);
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 0, 0},
                  {45590, MESSAGE, LINKED_MUSIC, 1, 0},
                  {50000, LINKED_MUSIC, MUSIC, 1, 0},
                  {55590, MUSIC, DUCKING, 1, 0},
                  {60000, DUCKING, MESSAGE, 1, 0}});
    // The linked music starts at its full level, 30 * 1024 >> 3, right as the fade-out ends.
    expect_inside(run.out, {50000, 55591, 3840});
}

TEST(sequencer_test, a_message_without_music_plays_alone_and_the_next_kept_music_changes_it) {
    installation voices;
    build(voices, {.voice = 1}, {-1, static_cast<std::int8_t>(link_user_no_music)});
    programme run = play(voices.p, 140000);
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 0, 0},
                  {45590, MESSAGE, NO_MUSIC, 1, 0},
                  {50000, NO_MUSIC, DUCKING, 1, 0},
                  {50000, DUCKING, MESSAGE, 1, 0},
                  {75590, MESSAGE, NEXT_MUSIC, 0, 0}, // repeats_left 0 drops below 1
                  {80000, NEXT_MUSIC, MUSIC, 0, 1},
                  {95590, MUSIC, DUCKING, 0, 1},
                  {100000, DUCKING, MESSAGE, 0, 1}});
    // After M0 over B, M1 without music follows at once.
    expect_windows(run.out, {{20000, 80000, 128}, {100000, 140000, 128}});

    // With music: the message without music is heard over silence, then B at its full level.
    installation music;
    build(music, {.voice = 0, .a = 10, .b = 20},
          {-1, static_cast<std::int8_t>(link_user_no_music)});
    programme run_m = play(music.p, 140000);
    expect_inside(run_m.out, {50000, 80000, 0});
    expect_inside(run_m.out, {80000, 95591, 2560});
}

TEST(sequencer_test, after_a_message_without_music_and_no_message_chosen_the_output_stays_silent) {
    installation inst;
    build(inst, {.voice = 1, .a = 10}, {-1, static_cast<std::int8_t>(link_user_no_music)});
    programme run = play(inst.p, 600000, [](program& p, std::int64_t rendered) {
        if (rendered > 50000) { // the message without music has started: nothing is eligible now
            for (mes_blk& r : p.messages.entries()) {
                r.override = forced_inactive;
            }
        }
    });
    ASSERT_GT(run.events.size(), 8u);
    EXPECT_EQ(run.events[6].sample, 75590);
    EXPECT_EQ(run.events[6].state, MESSAGE);
    EXPECT_EQ(run.events[6].next_state, WAITING);
    EXPECT_EQ(run.events[7].sample, 84410);
    for (std::size_t i = 7; i < run.events.size(); ++i) {
        EXPECT_EQ(run.events[i].state, WAITING) << "event " << i;
        EXPECT_EQ(run.events[i].next_state, WAITING) << "event " << i;
    }
    expect_inside(run.out, {50000, 80000, 128});
    expect_inside(run.out, {80000, 600000, 0});
}

// The pending message loses its audio after the dip has begun (between the fills at 16384): the
// dip's end drops it and asks again. Another message takes its place at once; with none left
// the music rises back and the sequencer waits.
TEST(sequencer_test, a_pending_message_that_lost_its_audio_during_the_dip_is_dropped) {
    installation inst;
    build(inst, {.voice = 1}, {-1, -1});
    programme run = play(inst.p, 60000, [](program& p, std::int64_t rendered) {
        if (rendered > 15590 && rendered < 20000) {
            p.messages.items[0].slot = -1;
        }
    });
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 1, 0},
                  {45590, MESSAGE, MUSIC, 1, 0}});
    expect_windows(run.out, {{20000, 50000, 128}});

    installation none;
    build(none, {.voice = 0, .a = 8}, {-1, -1});
    programme run_none = play(none.p, 140000, [](program& p, std::int64_t rendered) {
        if (rendered > 15590 && rendered < 20000) {
            p.messages.items[0].slot = -1;
            p.messages.items[1].slot = -1;
        }
    });
    expect_steps(run_none, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, WAITING, 2, 0},
                  {130250, WAITING, WAITING, 2, 0}});
    EXPECT_EQ(run_none.events[2].countdown, 110250);
    // The music dipped for 4410 samples, then rose back over 8820 towards its level of 1024.
    EXPECT_LT(run_none.out[20000], 1024);
    expect_inside(run_none.out, {28820, 140000, 1024});
}

TEST(sequencer_test, next_music_with_nothing_qualifying_gives_one_second_of_silence) {
    installation inst;
    build(inst, {.voice = 1, .a = 10, .a_repeats = 1}, {-1});
    inst.p.background_music.count = 1; // A alone
    programme run = play(inst.p, 120000, [](program& p, std::int64_t rendered) {
        if (rendered > 20000) {
            p.background_music.items[0].override = forced_inactive;
        }
    });
    expect_steps(run, MUSIC,
                 {{15590, MUSIC, DUCKING, 0, 0},
                  {20000, DUCKING, MESSAGE, 0, 0},
                  {45590, MESSAGE, NEXT_MUSIC, 0, 0},
                  {50000, NEXT_MUSIC, DUCKING, 0, 1},
                  {61025, DUCKING, MESSAGE, 0, 1},
                  {86615, MESSAGE, NEXT_MUSIC, 0, 1},
                  {91025, NEXT_MUSIC, DUCKING, 0, 1},
                  {102050, DUCKING, MESSAGE, 0, 1}});
    expect_inside(run.out, {50000, 61025, 0});
    expect_inside(run.out, {61025, 91025, 128});
    expect_inside(run.out, {91025, 102050, 0});
}

TEST(sequencer_test, countdowns_that_come_out_negative_run_the_next_step_at_once) {
    // A music that plays 1000 samples before its first message, and messages of 2000 samples:
    // both are shorter than the 4410 samples the sequencer leads them by.
    installation inst;
    inst.write_audio(0, constant_bytes(2000, 1));
    inst.add_message(0, 2000, 72);
    for (std::int16_t slot : {music_a, music_b}) {
        inst.write_audio(slot, constant_bytes(5000, 0));
        inst.add_music(inst.p.background_music, slot, 5000, 0, 1000, 2);
    }
    const std::int64_t g = gap_of(inst);
    programme run = play(inst.p, 20000 + g);
    EXPECT_EQ(run.events[0].countdown, 1000 - 4410);
    expect_steps(run, MUSIC,
                 {{0, MUSIC, DUCKING, 0, 0},
                  {4410, DUCKING, MESSAGE, 0, 0},
                  {4410, MESSAGE, MUSIC, 0, 0},
                  {4410 + g, MUSIC, DUCKING, 0, 0},
                  {8820 + g, DUCKING, MESSAGE, 0, 0},
                  {8820 + g, MESSAGE, NEXT_MUSIC, 0, 0},
                  {13230 + g, NEXT_MUSIC, MUSIC, 0, 1},
                  {13230 + g, MUSIC, DUCKING, 0, 1},
                  {17640 + g, DUCKING, MESSAGE, 0, 1}});
    expect_windows(run.out,
                   {{4410, 6410, 128}, {8820 + g, 10820 + g, 128}, {17640 + g, 19640 + g, 128}});
}

// A sound whose file is missing or shorter than its record's length is silent for its time;
// the programme runs exactly as it would with the whole file.
struct missing_case {
    const char* name;
    long voice_file; // -1 whole, -2 none, else bytes on disk
    bool music_file;
    std::int64_t spoken; // samples of each message actually heard
};

const missing_case kMissingCases[] = {
    {"whole_files", -1, true, message_length},
    {"message_file_missing", -2, true, 0},
    {"message_file_short", 1000, true, 1000},
    {"music_file_missing", -1, false, message_length},
};

class missing_audio : public ::testing::TestWithParam<missing_case> {};

TEST_P(missing_audio, is_silence_for_its_time_and_the_programme_goes_on) {
    const missing_case& c = GetParam();
    installation whole;
    build(whole, {.voice = 1, .b = 20}, {-1});
    const std::int64_t g = gap_of(whole);
    const std::int64_t second = 50000 + g, next_music = second + message_length;
    const std::int64_t total = next_music + 15590;
    programme reference = play(whole.p, total);

    installation inst;
    build(inst, {.voice = 1, .b = 20, .voice_file = c.voice_file, .a_file = c.music_file}, {-1});
    programme run = play(inst.p, total);
    ASSERT_EQ(run.events.size(), reference.events.size());
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        EXPECT_EQ(run.events[i].sample, reference.events[i].sample) << "event " << i;
        EXPECT_EQ(run.events[i].next_state, reference.events[i].next_state) << "event " << i;
    }
    expect_windows(run.out, {{20000, 20000 + c.spoken, 128},
                             {second, second + c.spoken, 128},
                             {next_music, total, 2560}});
}

INSTANTIATE_TEST_SUITE_P(sequencer_test, missing_audio, ::testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
