// A recording committed through the session while the main player plays the message's old
// audio: the session marks the state, the save that follows names only the new audio, and the
// old file goes when the player lets go of it, not before. New and Delete mark the state too.
#include "temp_dir.h"
#include "virtual_device.h"

#include "model/program.h"
#include "platform/queue_host.h"
#include "recording/temp_recording.h"
#include "recording/user_messages.h"
#include "session/player_session.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace qorlum::test {

namespace {

constexpr std::int32_t test_now = 1'700'042'400;

// An installation whose one message is a user message with audio in slot 1, over music.
struct recording_fixture {
    recording_fixture() {
        program seed(dir.path(), [] { return test_now; });
        mus_blk music;
        music.length = 30000;
        music.slot = 0;
        music.play_length = 30000;
        seed.background_music.items[0] = music;
        seed.background_music.count = 1;
        fill_new_user_message(seed.messages.items[0], test_now - 3600);
        seed.messages.items[0].set_name("Closed on Monday");
        seed.messages.items[0].slot = 1;
        seed.messages.items[0].length = 12000;
        seed.messages.count = 1;
        for (auto [slot, n] : {std::pair{0, 30000}, std::pair{1, 12000}}) {
            raw_file f = seed.store.create_sound_file(slot);
            EXPECT_TRUE(f &&
                        f.write_all(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 9)));
        }
        EXPECT_TRUE(save_state(seed));
    }
    void play(int buffers) {
        devices.advance(buffers * fill_samples);
        host.run_pending();
        session.idle();
    }
    bool file(int slot) const { return std::filesystem::exists(p.store.path_of(slot)); }

    temp_dir dir;
    program p{dir.path(), [] { return test_now; }};
    queue_host host;
    virtual_devices devices{host};
    player_session session{p, devices, host};
};

// Six seconds of a loud tone, processed as a recording of it would be.
recorded_audio processed_recording(program& p) {
    std::vector<std::int16_t> tone(6 * 11025);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>((i % 16 < 8 ? 1 : -1) * 6000);
    }
    capture_state state;
    {
        temp_recording rec(p.file(temp_recording_name));
        record_samples(state, rec, tone);
    }
    telephone_processing proc(p.store, p.file(temp_recording_name), state.histogram);
    EXPECT_TRUE(proc.start());
    while (proc.step() == processing_state::running) {
    }
    EXPECT_EQ(proc.state(), processing_state::committed);
    return proc.result();
}

TEST(recording_session, old_audio_playing_at_the_commit_goes_when_the_player_closes_it) {
    recording_fixture f;
    ASSERT_TRUE(f.session.start().started());
    auto playing_old = [&f] { return f.p.voice.slot == 1 && f.p.voice.file.is_open(); };
    for (int i = 0; i < 100 && !playing_old(); ++i) {
        f.play(1);
    }
    ASSERT_TRUE(playing_old()) << "the message never played";
    const mes_blk before = f.p.messages.items[0];

    const recorded_audio audio = processed_recording(f.p);
    ASSERT_TRUE(f.session.commit_recording(0, audio));
    EXPECT_TRUE(f.session.dirty());
    f.session.idle(); // the save
    EXPECT_FALSE(f.session.dirty());
    EXPECT_TRUE(f.file(1)) << "deleted while the player reads it";
    for (int i = 0; i < 100 && playing_old(); ++i) {
        f.play(1);
    }
    ASSERT_FALSE(playing_old());
    EXPECT_FALSE(f.file(1));
    EXPECT_TRUE(f.file(audio.slot));

    program again(f.dir.path());
    load_state(again);
    mes_blk expected = before;
    expected.slot = audio.slot;
    expected.length = static_cast<std::uint32_t>(audio.length);
    EXPECT_EQ(again.messages.items[0], expected); // name and schedule as they were
    EXPECT_GE(std::filesystem::file_size(again.store.path_of(audio.slot)),
              static_cast<std::uintmax_t>(audio.length));
}

TEST(recording_session, new_and_delete_mark_the_state_for_saving) {
    recording_fixture f;
    ASSERT_TRUE(f.session.start().started());
    f.session.idle();
    ASSERT_FALSE(f.session.dirty());
    EXPECT_EQ(f.session.new_user_message(), 1);
    EXPECT_TRUE(f.session.dirty());
    f.session.idle();
    EXPECT_TRUE(f.session.delete_message(0));
    EXPECT_TRUE(f.session.dirty());
    f.session.idle();
    EXPECT_FALSE(f.session.delete_message(5));
    EXPECT_FALSE(f.session.dirty());
    // Saved without it: the file stays only while the player might be reading it.
    EXPECT_EQ(f.file(1), f.p.voice.slot == 1 && f.p.voice.file.is_open());
}

} // namespace

} // namespace qorlum::test
