/*
 * Checks the gain table and the music and voice players by predicting output samples from the
 * source bytes. The tests write raw 8-bit audio into a temporary installation, open it with
 * music_open or voice_start, then let music_render fill a buffer and voice_add mix on top of it,
 * in that order. A music sample is (byte * gain) >> 3, so the unity gain of 1024 makes it byte *
 * 128, the same scale the voice has. The remaining tests follow the slots' flags and files: a slot
 * given up while a player has it open loses its file only when the player closes it.
 */
#include "playback/level_table.h"
#include "playback/players.h"

#include "library/raw_file.h"
#include "programme_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qorlum::test {
namespace {

// GoogleTest needs these names to be unique within a suite and made of letters, digits and
// underscores, so the name fields are spelled that way.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

struct level_case {
    const char* name;
    std::int8_t index;
    std::int16_t gain;
};

// 1024 is unity. Index -6 gives about half of it (513) and 7 about 2.24 times (2294); the rows at
// 31, 40 and 127 all stand at 32767, the largest 16-bit value.
const level_case kLevelCases[] = {
    {"lowest", -128, 0},   {"minus_70_is_silence", -70, 0},
    {"minus_67", -67, 0},  {"minus_66", -66, 1},
    {"minus_56", -56, 2},  {"minus_6_duck", -6, 513},
    {"unity", 0, 1024},    {"seven", 7, 2294},
    {"thirty", 30, 32458}, {"thirty_one", 31, 32767},
    {"forty", 40, 32767},  {"highest", 127, 32767},
};

class level_table_test : public ::testing::TestWithParam<level_case> {};

TEST_P(level_table_test, gives_the_listed_gain) {
    EXPECT_EQ(level_gain(GetParam().index), GetParam().gain);
}

INSTANTIATE_TEST_SUITE_P(players_test, level_table_test, ::testing::ValuesIn(kLevelCases),
                         case_name);

// Renders `n` samples of the music player into a fresh buffer.
std::vector<std::int16_t> render(program& p, std::size_t n) {
    // At unity gain the outputs are multiples of 128, which 12345 is not, so a sample the player
    // leaves unwritten shows up as a mismatch.
    std::vector<std::int16_t> out(n, 12345);
    music_render(p, out);
    return out;
}

// The last test also uses the two slots as indices into its two-element array of paths, so they
// have to stay 0 and 1.
constexpr std::int16_t music_slot = 0;
constexpr std::int16_t voice_slot = 1;

// One render of a fade over a patterned source: the samples follow the accumulator, which
// starts at gain * 256 and moves by `step` per sample; afterwards the rounded gain holds.
struct fade_case {
    const char* name;
    std::int16_t gain;
    std::int16_t target;
    std::int16_t ramp;
    std::size_t n;
    // The gain difference * 256 / ramp, cut toward zero: (513 - 1024) * 256 / 8820 = -14.8 becomes
    // -14.
    std::int32_t step;
    // Rounded to the nearest, not cut off: in the short dip 262144 - 14 * 100 = 260744, which is
    // 1018.53 * 256 and gives 1019.
    std::int16_t gain_after;
    std::int16_t ramp_after;
};

const fade_case kFadeCases[] = {
    // 1024 to 0 over 4410: step -262144 / 4410 = -59; within 4096 samples the fade is not done.
    {"to_0_over_4410_first_render", 1024, 0, 4410, 4096, -59, 80, 314},
    // The rest of that fade: the step is recomputed from the rounded gain 80 over 314 samples.
    {"to_0_over_4410_second_render", 80, 0, 314, 4096, -65, 0, 0},
    // A fade that fits in one render: 262144 - 65 * 4000 = 2144, rounded to gain 8.
    {"to_0_over_4000_in_one_render", 1024, 0, 4000, 4096, -65, 8, 0},
    {"ramp_equal_to_the_render", 1024, 0, 4096, 4096, -64, 0, 0},
    {"dip_to_513_short_render", 1024, 513, 8820, 100, -14, 1019, 8720},
    {"rise_from_513_to_1024", 513, 1024, 8820, 4096, 14, 737, 4724},
};

class music_fade_test : public ::testing::TestWithParam<fade_case> {};

TEST_P(music_fade_test, follows_the_accumulator_sample_by_sample) {
    const fade_case& c = GetParam();
    installation inst;
    inst.write_audio(music_slot, pattern_bytes(8192));
    music_open(inst.p, inst.add_music(inst.p.background_music, music_slot, 8192, 0, 8192, 1));
    // Set after opening, so the row's gain holds whatever gain opening the entry chose. The second
    // row relies on this to continue the first: a new player gets the gain 80 and ramp 314 that
    // the first row ends with.
    inst.p.music.gain = c.gain;
    music_fade(inst.p, c.target, c.ramp);
    std::vector<std::int16_t> out = render(inst.p, c.n);
    const std::int32_t fading = std::min<std::int32_t>(c.ramp, static_cast<std::int32_t>(c.n));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.n); ++i) {
        // Sample 0 still has the start gain; the step takes effect from sample 1. The shift rounds
        // down, so the gain applied to a sample can be one below the rounded gain kept afterwards.
        std::int32_t gain = i < fading ? (c.gain * 256 + c.step * i) >> 8 : c.gain_after;
        ASSERT_EQ(out[static_cast<std::size_t>(i)], (pattern_byte(i) * gain) >> 3)
            << "sample " << i;
    }
    EXPECT_EQ(inst.p.music.gain, c.gain_after);
    EXPECT_EQ(inst.p.music.ramp, c.ramp_after);
}

INSTANTIATE_TEST_SUITE_P(players_test, music_fade_test, ::testing::ValuesIn(kFadeCases), case_name);

// Looping: the output runs through the file offsets 0 .. loop end - 1, then from the loop start
// to the loop end again and again, whatever the render sizes; bytes past the end of a short
// file are silence.
struct loop_case {
    const char* name;
    std::uint32_t length;
    std::int32_t loop_start;
    std::size_t file_size;
    std::int32_t first_position; // where the first render starts
    std::vector<std::size_t> renders;
};

// In the first row 1000 samples reach the loop end, three passes of 800 follow, and 696 more leave
// the next render starting at offset 200 + 696 = 896.
const loop_case kLoopCases[] = {
    {"length_1000_from_200_in_4096_chunks", 1000, 200, 5000, 0, {4096, 4096, 4096}},
    {"odd_chunk_sizes", 1000, 200, 5000, 0, {700, 333, 4096, 1, 2000}},
    {"loop_longer_than_a_render", 10000, 3000, 12000, 0, {4096, 4096, 4096, 4096}},
    {"render_ending_on_the_loop_end", 4096, 100, 5000, 0, {4096, 4096, 4096}},
    {"start_past_the_loop_end_jumps_first", 1000, 200, 5000, 3000, {4096, 500}},
    {"file_shorter_than_its_length", 1000, 200, 600, 0, {4096, 4096}},
    {"missing_bytes_inside_the_loop", 3000, 200, 2500, 0, {1000, 4096, 4096}},
};

class music_loop : public ::testing::TestWithParam<loop_case> {};

TEST_P(music_loop, repeats_the_stretch_as_often_as_the_render_needs) {
    const loop_case& c = GetParam();
    installation inst;
    inst.write_audio(music_slot, pattern_bytes(c.file_size));
    music_open(inst.p,
               inst.add_music(inst.p.background_music, music_slot, c.length, c.loop_start, 1, 1));
    inst.p.music.position = c.first_position;
    // The offset carries over from render to render, as the player's position must. The jump is
    // tested before a byte is read, so a start at 3000 with the loop end at 1000 reads offset 200
    // first.
    std::int64_t offset = c.first_position;
    const auto end = static_cast<std::int64_t>(c.length);
    std::size_t total = 0;
    for (std::size_t n : c.renders) {
        std::vector<std::int16_t> out = render(inst.p, n);
        for (std::size_t i = 0; i < n; ++i, ++offset) {
            if (offset >= end) {
                offset = c.loop_start;
            }
            // Missing bytes still take their time in the loop: with 600 bytes and length 1000,
            // offsets 600 to 999 are 400 samples of silence in each pass.
            std::int8_t s =
                offset < static_cast<std::int64_t>(c.file_size) ? pattern_byte(offset) : 0;
            ASSERT_EQ(out[i], s * 128) << "sample " << total + i << ", file offset " << offset;
        }
        total += n;
    }
}

INSTANTIATE_TEST_SUITE_P(players_test, music_loop, ::testing::ValuesIn(kLoopCases), case_name);

TEST(players_test, a_music_whose_file_is_missing_is_silent_and_keeps_its_gains) {
    installation inst;
    inst.write_audio(music_slot, constant_bytes(1000, 50));
    music_open(inst.p, inst.add_music(inst.p.background_music, music_slot, 1000, 0, 1000, 1, 3));
    ASSERT_EQ(inst.p.music.level, 1447);
    // Slot 7 has no file. Opening it still closes slot 0, but the level stays at the 1447 of index
    // 3 instead of taking the gain of index -20.
    music_open(inst.p, inst.add_music(inst.p.background_music, 7, 1000, 0, 1000, 1, -20));
    EXPECT_EQ(inst.p.music.level, 1447);
    EXPECT_EQ(inst.p.store.flags(music_slot) & slot_open, 0);
    for (std::int16_t s : render(inst.p, 4096)) {
        ASSERT_EQ(s, 0);
    }
}

// The voice adds s * 128 onto the music for the message's length, then closes its file.
struct voice_case {
    const char* name;
    std::uint32_t length;
    long file_size; // -1: no file
    std::vector<std::size_t> chunks;
};

const voice_case kVoiceCases[] = {
    {"3000_samples_in_a_4096_chunk", 3000, 3000, {4096}},
    {"across_chunks", 5000, 5000, {4096, 4096}},
    {"ends_exactly_on_a_chunk", 4096, 4096, {4096, 100}},
    {"file_shorter_than_its_length", 3000, 1000, {4096}},
    {"file_longer_than_its_length", 3000, 6000, {4096}},
    {"missing_file", 3000, -1, {4096}},
};

class voice_add_test : public ::testing::TestWithParam<voice_case> {};

TEST_P(voice_add_test, mixes_the_message_over_the_music_for_its_length) {
    const voice_case& c = GetParam();
    installation inst;
    inst.write_audio(music_slot, constant_bytes(10000, 10)); // 10 * 1024 >> 3 = 1280
    music_open(inst.p, inst.add_music(inst.p.background_music, music_slot, 10000, 0, 1, 1));
    if (c.file_size >= 0) {
        inst.write_audio(voice_slot, pattern_bytes(static_cast<std::size_t>(c.file_size)));
    }
    voice_start(inst.p, inst.add_message(voice_slot, c.length, 72));
    std::int64_t at = 0;
    // A missing file (-1) counts as 0 spoken samples, and a file longer than its message is cut at
    // the message's length: 6000 bytes with length 3000 give 3000.
    const std::int64_t spoken = std::min<std::int64_t>(c.length, std::max<long>(c.file_size, 0));
    for (std::size_t n : c.chunks) {
        std::vector<std::int16_t> out = render(inst.p, n);
        voice_add(inst.p, out);
        for (std::size_t i = 0; i < n; ++i, ++at) {
            std::int32_t voice = at < spoken ? pattern_byte(at) * 128 : 0;
            ASSERT_EQ(out[i], 1280 + voice) << "sample " << at;
        }
    }
    EXPECT_FALSE(inst.p.voice.file.is_open());
    EXPECT_EQ(inst.p.store.flags(voice_slot) & slot_open, 0);
}

INSTANTIATE_TEST_SUITE_P(players_test, voice_add_test, ::testing::ValuesIn(kVoiceCases), case_name);

// Sums beyond the 16-bit range stop at its limits; below them the output is the plain product.
struct saturation_case {
    const char* name;
    std::int8_t level_index;
    std::int8_t music_byte;
    std::int8_t voice_byte;
    std::int16_t expected;
};

// The last row shows that the music is limited before the voice is added: 36417 becomes 32767, and
// 32767 - 16384 = 16383. Limiting only the sum would give 36417 - 16384 = 20033.
const saturation_case kSaturationCases[] = {
    // (127 * 2294) >> 3 = 36417 would wrap to -29119.
    {"gain_2294_full_scale", 7, 127, 0, 32767},
    {"gain_2294_negative_full_scale", 7, -128, 0, -32768},
    {"gain_2294_below_the_limit", 7, 100, 0, 28675},
    {"level_40_full_scale", 40, 127, 0, 32767},
    {"unity_music_and_voice_fit", 0, 127, 127, 32512},
    {"music_and_voice_above_the_limit", 1, 127, 127, 32767},
    {"music_and_voice_at_the_negative_limit", 0, -128, -128, -32768},
    {"music_and_voice_below_the_negative_limit", 1, -128, -128, -32768},
    {"voice_against_music", 7, 127, -128, 32767 - 16384},
};

class saturation : public ::testing::TestWithParam<saturation_case> {};

TEST_P(saturation, stops_at_the_sixteen_bit_limits) {
    const saturation_case& c = GetParam();
    installation inst;
    inst.write_audio(music_slot, constant_bytes(4096, c.music_byte));
    inst.write_audio(voice_slot, constant_bytes(4096, c.voice_byte));
    music_open(inst.p,
               inst.add_music(inst.p.background_music, music_slot, 4096, 0, 1, 1, c.level_index));
    voice_start(inst.p, inst.add_message(voice_slot, 4096, 72));
    std::vector<std::int16_t> out = render(inst.p, 64);
    voice_add(inst.p, out);
    for (std::int16_t s : out) {
        ASSERT_EQ(s, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(players_test, saturation, ::testing::ValuesIn(kSaturationCases),
                         case_name);

TEST(players_test, a_sound_given_up_while_playing_plays_to_its_end_and_goes_when_closed) {
    installation inst;
    inst.write_audio(voice_slot, constant_bytes(6000, 3));
    voice_start(inst.p, inst.add_message(voice_slot, 6000, 72));
    const auto file = inst.p.store.path_of(voice_slot);
    std::array<std::int16_t, 4096> out{};
    voice_add(inst.p, out);
    // The slot is given up with 4096 of the 6000 samples played; the file must stay for the
    // remaining 1904.
    inst.p.store.release_slot(voice_slot);
    ASSERT_TRUE(std::filesystem::exists(file));
    // voice_add adds to what the buffer holds; without clearing, the 384 of the first call would
    // remain and the sum would be 768.
    out.fill(0);
    voice_add(inst.p, out);
    EXPECT_EQ(out[6000 - 4096 - 1], 3 * 128);
    EXPECT_EQ(out[6000 - 4096], 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(players_test, closing_the_players_at_exit_keeps_files_still_in_use) {
    installation inst;
    inst.write_audio(music_slot, constant_bytes(1000, 1));
    inst.write_audio(voice_slot, constant_bytes(1000, 1));
    music_open(inst.p, inst.add_music(inst.p.background_music, music_slot, 1000, 0, 1, 1));
    voice_start(inst.p, inst.add_message(voice_slot, 1000, 72));
    close_players(inst.p);
    EXPECT_FALSE(inst.p.music.file.is_open());
    EXPECT_FALSE(inst.p.voice.file.is_open());
    // The whole flag value is compared: the open flag must be gone while the in-use flag, and with
    // it the file, stays.
    for (int slot : {music_slot, voice_slot}) {
        EXPECT_EQ(inst.p.store.flags(slot), slot_in_use);
        EXPECT_TRUE(std::filesystem::exists(inst.p.store.path_of(slot)));
    }
}

// The program's end lets go of whatever the players still hold: a sound given up while it was
// playing disappears then, as it would have when its player closed it.
TEST(players_test, the_programs_end_closes_the_players_so_a_given_up_sound_goes) {
    // The directory is separate from the program and outlives it. With an installation both would
    // go together, and the files would vanish whatever the program did.
    temp_dir dir;
    std::filesystem::path files[2];
    {
        program p(dir.path(), [] { return test_now; });
        for (int slot : {music_slot, voice_slot}) {
            raw_file f = p.store.create_sound_file(slot);
            ASSERT_TRUE(f.write_all(std::vector<std::uint8_t>(1000, 1)));
            p.store.mark_in_use(slot);
            // Copied out because the store no longer exists when the last checks run.
            files[slot] = p.store.path_of(slot);
        }
        mus_blk music{};
        music.slot = music_slot;
        music.length = 1000;
        music_open(p, music);
        mes_blk message{};
        message.slot = voice_slot;
        message.length = 1000;
        voice_start(p, message);
        p.store.release_slot(music_slot);
        p.store.release_slot(voice_slot);
        ASSERT_TRUE(std::filesystem::exists(files[0]));
        ASSERT_TRUE(std::filesystem::exists(files[1]));
    }
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_FALSE(std::filesystem::exists(files[1]));
}

} // namespace
} // namespace qorlum::test
