// A wave output over a virtual device, with a fill that numbers its samples: the n-th sample
// ever filled is `ring_sample(n)`, so the device's recording shows exactly which buffers played
// in which order.
#pragma once

#include "temp_dir.h"
#include "virtual_device.h"

#include "model/program.h"
#include "platform/queue_host.h"
#include "playback/wsc.h"

#include <cstdint>
#include <vector>

namespace qorlum::test {

std::int16_t ring_sample(std::int64_t n);
// ring_sample(from) .. ring_sample(from + count - 1)
std::vector<std::int16_t> ring_samples(std::int64_t from, std::int64_t count);

struct ring_fixture : notice_sink {
    ring_fixture();

    void notice(const wave_notice& n) override;

    // The device plays `buffers` whole buffers; their notices wait in the host's queue.
    void play_buffers(int buffers) { devices.advance(std::int64_t{buffers} * fill_samples); }
    // Delivers every notice waiting, as the event loop would before its next idle pass.
    void deliver() { host.run_pending(); }
    // How many headers of the ring carry the done flag.
    int done_headers() const;

    temp_dir dir;
    std::int32_t now = 1700000007;
    program p;
    queue_host host;
    virtual_devices devices{host};
    std::int64_t filled = 0; // samples the fill has produced
    int notices = 0;
    wsc out;
};

} // namespace qorlum::test
