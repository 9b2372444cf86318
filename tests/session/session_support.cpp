/*
 * Writes a small installation to a temporary directory and renders it without a device, as the
 * yardstick for what a session plays. The constructor seeds through a separate program, because
 * the fixture's own members are already built when its body runs. The reference loads that
 * directory afresh, leaving the session's position untouched.
 */
#include "session_support.h"

#include "library/raw_file.h"
#include "playback/sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>

namespace qorlum::test {

std::vector<std::uint8_t> sound(std::size_t n, int seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Values run from 10 to 106, so no byte is zero; with seed 1, k = 14 gives 99 % 97 + 10 =
        // 12.
        bytes[k] = static_cast<std::uint8_t>((k * 7 + static_cast<std::size_t>(seed)) % 97 + 10);
    }
    return bytes;
}

session_fixture::session_fixture(player_session::save_function save)
    : session(p, devices, host, std::move(save)) {
    setenv("TZ", "UTC", 1);
    tzset();
    program seed(dir.path(), [] { return test_now; });
    mus_blk music;
    music.id = 900;
    music.length = 30000;
    music.slot = 0;
    music.play_length = 30000;
    music.repeat_count = 3;
    seed.background_music.items[0] = music;
    seed.background_music.count = 1;
    mes_blk message;
    message.id = 901;
    message.length = 12000;
    message.slot = 1;
    message.importance = 72;
    message.set_name("Welcome");
    seed.messages.items[0] = message;
    seed.messages.count = 1;
    seed.settings.on_hold_level = 100;
    // The sizes must match the lengths set above; the slot doubles as seed, so music and message
    // differ.
    for (auto [slot, n] : {std::pair{0, 30000}, std::pair{1, 12000}}) {
        raw_file f = seed.store.create_sound_file(slot);
        EXPECT_TRUE(f && f.write_all(sound(static_cast<std::size_t>(n), slot)));
    }
    EXPECT_TRUE(save_state(seed));
}

std::vector<std::int16_t> session_fixture::reference(std::int64_t samples) const {
    program q(dir.path(), [] { return test_now; });
    load_state(q);
    playback_start(q);
    std::vector<std::int16_t> out;
    std::array<std::int16_t, fill_samples> block{};
    // Whole blocks are rendered and the excess cut off; a saved level of 40 leaves these samples
    // at full level.
    while (static_cast<std::int64_t>(out.size()) < samples) {
        buffer_fill(q, block);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(static_cast<std::size_t>(samples));
    return out;
}

void session_fixture::play(int buffers) {
    devices.advance(buffers * buffer);
    host.run_pending();
    session.idle();
}

} // namespace qorlum::test
