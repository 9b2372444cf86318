// The telephone processing: where speech starts and ends, the 2-second minimum, the lead-in,
// the output scale and the limiter, and what the store holds after a commit, an abandon, a
// cancel, a full disk and a save that runs while the processing writes.
#include "recording/telephone_processing.h"

#include "file_size_limit.h"
#include "library_support.h"
#include "model/program.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"
#include "recording_support.h"
#include "state/reclaim.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qorlum {
namespace {

using test::segment;
using test::temp_dir;

constexpr int B = processing_block;

struct outcome_case {
    const char* name;
    std::vector<segment> signal;
    int gain;
    processing_state state;
    abandon_reason reason;
    std::int32_t length;  // committed: the message's length
    std::int32_t written; // samples in the file (committed) or written before the end
};

class processing_outcome_test : public testing::TestWithParam<outcome_case> {};

TEST_P(processing_outcome_test, state_length_and_file) {
    const auto& c = GetParam();
    temp_dir dir;
    audio_store store(dir.path());
    const auto run =
        test::process(store, test::signal_of(c.signal), test::histogram_for_gain(c.gain));
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.state, c.state);
    EXPECT_EQ(run.reason, c.reason);
    EXPECT_EQ(run.written, c.written);
    if (c.state == processing_state::committed) {
        EXPECT_EQ(run.audio.slot, 0);
        EXPECT_EQ(run.audio.length, c.length);
        EXPECT_EQ(static_cast<std::int32_t>(run.file.size()), c.written);
        EXPECT_EQ(store.flags(0), slot_in_use);
    } else {
        EXPECT_EQ(run.audio.slot, -1);
        EXPECT_FALSE(std::filesystem::exists(store.path_of(0)));
        EXPECT_EQ(store.flags(0), 0);
        EXPECT_FALSE(store.pinned(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, processing_outcome_test,
    testing::Values(
        outcome_case{"empty_recording",
                     {},
                     1024,
                     processing_state::abandoned,
                     abandon_reason::no_speech,
                     0,
                     0},
        // 1024 x 1954 is just above the start threshold, 1024 x 1900 below it.
        outcome_case{"noise_below_start",
                     {{200, 1900}},
                     1024,
                     processing_state::abandoned,
                     abandon_reason::no_speech,
                     0,
                     0},
        outcome_case{"kept_43_blocks",
                     {{43, 5000}, {10, 0}},
                     1024,
                     processing_state::abandoned,
                     abandon_reason::too_short,
                     0,
                     54 * B},
        // 44 blocks are kept, and the block after the last loud one is added.
        outcome_case{"kept_44_blocks",
                     {{44, 5000}, {10, 0}},
                     1024,
                     processing_state::committed,
                     abandon_reason::none,
                     45 * B,
                     55 * B},
        outcome_case{"just_above_start",
                     {{44, 1954}, {10, 0}},
                     1024,
                     processing_state::committed,
                     abandon_reason::none,
                     45 * B,
                     55 * B},
        // Blocks above the speech threshold (1024 x 977) keep the message going; quieter
        // ones are written beyond its length.
        outcome_case{"quiet_tail",
                     {{60, 5000}, {5, 1500}, {20, 500}},
                     1024,
                     processing_state::committed,
                     abandon_reason::none,
                     66 * B,
                     86 * B},
        // The partial last block is measured but never written.
        outcome_case{"partial_last_block",
                     {{50, 5000, 100}},
                     1024,
                     processing_state::committed,
                     abandon_reason::none,
                     51 * B,
                     51 * B},
        outcome_case{"ends_loud",
                     {{44, 5000}},
                     1024,
                     processing_state::committed,
                     abandon_reason::none,
                     45 * B,
                     45 * B},
        // The speech gain moves both thresholds: at 3636 a peak of 600 starts speech.
        outcome_case{"gain_lowers_the_threshold",
                     {{60, 600}},
                     3636,
                     processing_state::committed,
                     abandon_reason::none,
                     61 * B,
                     61 * B},
        // A very quiet recording: the empty histogram's gain of 32767 still finds speech.
        outcome_case{"very_quiet",
                     {{60, 100}},
                     32767,
                     processing_state::committed,
                     abandon_reason::none,
                     61 * B,
                     61 * B}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(processing_output_test, lead_in_is_the_block_before_speech_faded_in) {
    temp_dir dir;
    audio_store store(dir.path());
    const auto samples = test::signal_of({{3, 300}, {60, 5000}});
    const auto run = test::process(store, samples, test::histogram_for_gain(1024));
    ASSERT_EQ(run.state, processing_state::committed);
    // The first two quiet blocks are dropped; the third is the lead-in, rising from 0.
    ASSERT_GE(run.file.size(), 2u * B);
    EXPECT_EQ(run.file[0], 0);
    EXPECT_TRUE(std::any_of(run.file.begin(), run.file.begin() + B, [](auto v) { return v != 0; }));
    for (int i = 0; i < B; ++i) {
        EXPECT_LE(std::abs(run.file[i]), (300 + 32) >> 6) << i;
    }
    // From the speech on, at unity gain a 16-bit sample becomes sample / 64, rounded.
    for (std::size_t i = B; i < run.file.size(); ++i) {
        const int s = samples[2 * B + i];
        ASSERT_EQ(run.file[i], (s + 32) >> 6) << i;
    }
}

TEST(processing_output_test, loud_first_block_gets_a_silent_lead_in) {
    temp_dir dir;
    audio_store store(dir.path());
    const auto run =
        test::process(store, test::signal_of({{60, 5000}}), test::histogram_for_gain(1024));
    ASSERT_EQ(run.state, processing_state::committed);
    EXPECT_TRUE(std::all_of(run.file.begin(), run.file.begin() + B, [](auto v) { return v == 0; }));
    EXPECT_NE(run.file[B + 4], 0);
}

// Whatever the gain and the signal, no output sample goes beyond -126..127 and none wraps.
TEST(processing_output_test, peaks_never_beyond_minus_126_to_127) {
    std::mt19937 random(7);
    std::vector<std::int16_t> noise(80 * B);
    for (auto& s : noise) {
        s = static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
    }
    struct signal_case {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    const signal_case signals[] = {
        {"full_scale", test::signal_of({{80, 32768}})},
        {"quiet_then_full_scale",
         test::signal_of({{30, 2500}, {1, 32768}, {30, 2500}, {40, 32768}})},
        {"alternating_blocks",
         test::signal_of(
             {{1, 3000}, {1, 32768}, {1, 3000}, {1, 32768}, {1, 3000}, {1, 32768}, {60, 12000}})},
        {"random_full_scale", noise},
    };
    for (int gain : {1024, 3636, 32767}) {
        for (const auto& sig : signals) {
            temp_dir dir;
            audio_store store(dir.path());
            const auto run = test::process(store, sig.samples, test::histogram_for_gain(gain));
            ASSERT_EQ(run.state, processing_state::committed) << sig.name << " gain " << gain;
            const auto [lo, hi] = std::minmax_element(run.file.begin(), run.file.end());
            EXPECT_GE(*lo, -126) << sig.name << " gain " << gain;
            EXPECT_LE(*hi, 127) << sig.name << " gain " << gain;
            // The limiter holds the peaks near full scale rather than far below it.
            EXPECT_GE(*hi, 100) << sig.name << " gain " << gain;
        }
    }
}

TEST(processing_start_test, what_stops_it_before_it_starts) {
    temp_dir dir;
    const auto rec = dir / temp_recording_name;
    const auto h = test::histogram_for_gain(1024);
    {
        audio_store store(dir.path());
        telephone_processing proc(store, rec, h);
        EXPECT_FALSE(proc.start());
        EXPECT_EQ(proc.reason(), abandon_reason::recording_unreadable);
    }
    test::write_recording(rec, test::signal_of({{60, 5000}}));
    {
        audio_store store(dir.path());
        for (int s = 0; s < slot_count; ++s) {
            store.mark_in_use(s);
        }
        telephone_processing proc(store, rec, h);
        EXPECT_FALSE(proc.start());
        EXPECT_EQ(proc.reason(), abandon_reason::no_free_slot);
    }
    {
        // Something that is no file under the slot's name.
        std::filesystem::create_directory(dir / audio_file_name(0));
        audio_store store(dir.path());
        telephone_processing proc(store, rec, h);
        EXPECT_FALSE(proc.start());
        EXPECT_EQ(proc.reason(), abandon_reason::output_uncreatable);
        EXPECT_EQ(store.flags(0), 0);
        EXPECT_FALSE(store.pinned(0));
    }
}

// Cancel between steps, dropping the processing while it runs, and a write that fails all leave
// the store as it was: the slot free again and its file gone.
TEST(processing_abandon_test, cancel_destruction_and_failed_write_give_the_slot_back) {
    enum class how { cancel, destroy, full_disk };
    for (how h : {how::cancel, how::destroy, how::full_disk}) {
        temp_dir dir;
        audio_store store(dir.path());
        const auto rec = dir / temp_recording_name;
        test::write_recording(rec, test::signal_of({{200, 5000}}));
        abandon_reason reason = abandon_reason::none;
        {
            telephone_processing proc(store, rec, test::histogram_for_gain(1024));
            ASSERT_TRUE(proc.start());
            for (int i = 0; i < 10; ++i) {
                proc.step();
            }
            EXPECT_TRUE(std::filesystem::exists(store.path_of(0)));
            if (h == how::cancel) {
                proc.cancel();
                reason = proc.reason();
            } else if (h == how::full_disk) {
                const test::file_size_limit limit(20 * B);
                while (proc.step() == processing_state::running) {
                }
                reason = proc.reason();
            }
        }
        const auto expected = h == how::full_disk ? abandon_reason::write_failed
                              : h == how::cancel  ? abandon_reason::cancelled
                                                  : abandon_reason::none;
        EXPECT_EQ(reason, expected) << static_cast<int>(h);
        EXPECT_FALSE(std::filesystem::exists(store.path_of(0))) << static_cast<int>(h);
        EXPECT_EQ(store.flags(0), 0) << static_cast<int>(h);
        EXPECT_EQ(store.find_free_slot(), 0) << static_cast<int>(h);
    }
}

// The player saves whenever the state is dirty, also while the processing dialog runs. Such a
// save's reclaim finds no entry naming the new slot; the file must survive it and be bound
// whole, and a later run must find every sample of the message.
TEST(processing_save_test, a_save_during_processing_keeps_the_new_file) {
    temp_dir dir;
    program p(dir.path(), [] { return 1700000000; });
    p.update_clock();
    const int index = new_user_message(p.messages, p.clock.now);
    ASSERT_TRUE(save_state(p));
    const auto samples = test::signal_of({{100, 5000}});
    const auto rec = dir / temp_recording_name;
    test::write_recording(rec, samples);
    telephone_processing proc(p.store, rec, test::histogram_for_gain(1024));
    ASSERT_TRUE(proc.start());
    for (int i = 0; i < 30; ++i) {
        proc.step();
    }
    ASSERT_TRUE(save_state(p));
    reclaim(p);
    EXPECT_EQ(p.store.find_free_slot(), 1); // nobody else is handed the slot meanwhile
    while (proc.step() == processing_state::running) {
    }
    ASSERT_EQ(proc.state(), processing_state::committed);
    ASSERT_TRUE(bind_recording(p, index, proc.result()));
    ASSERT_TRUE(save_state(p));

    program again(dir.path());
    load_state(again);
    const mes_blk& r = again.messages.items[static_cast<std::size_t>(index)];
    ASSERT_EQ(r.slot, 0);
    EXPECT_EQ(r.length, 101u * B);
    const auto bytes = test::read_bytes(again.store.path_of(r.slot));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 101u * B);
}

} // namespace
} // namespace qorlum
