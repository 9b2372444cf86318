// The installation the session tests play: background music and a message over it, at full
// level, on virtual devices and a host whose clock the test moves.
#pragma once

#include "temp_dir.h"
#include "virtual_device.h"

#include "model/program.h"
#include "model/sequencer_state.h"
#include "platform/queue_host.h"
#include "session/player_session.h"
#include "state/state_file.h"

#include <cstdint>
#include <vector>

namespace qorlum::test {

inline constexpr std::int32_t test_now = 1'700'042'400; // a Wednesday, 10:00 UTC
inline constexpr std::int64_t buffer = fill_samples;

// Bytes of a stored sound that differ from sample to sample and between seeds.
std::vector<std::uint8_t> sound(std::size_t n, int seed);

struct session_fixture {
    explicit session_fixture(player_session::save_function save = [](program& q) {
        return save_state(q);
    });

    // The installation's programme from its start, rendered without any device.
    std::vector<std::int16_t> reference(std::int64_t samples) const;

    // The device plays `buffers` buffers; the notices arrive, then an idle pass runs.
    void play(int buffers);

    temp_dir dir;
    program p{dir.path(), [] { return test_now; }};
    queue_host host;
    virtual_devices devices{host};
    player_session session;
};

} // namespace qorlum::test
