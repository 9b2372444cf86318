// A notice sink that keeps every notice, and headers with their own buffers.
#pragma once

#include "platform/sound_device.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace qorlum::test {

struct notice_log : notice_sink {
    void notice(const wave_notice& n) override { notices.push_back(n); }
    // The indices in `headers` of the notices' headers, in arrival order.
    std::vector<int> order(const std::deque<wave_header>& headers) const;
    std::vector<wave_notice> notices;
};

// `count` headers of `bytes` each, pointing into `storage`.
std::deque<wave_header> make_headers(std::vector<std::uint8_t>& storage, int count,
                                     std::uint32_t bytes);

// Prepares and writes every header, in order.
void queue_all(wave_out& out, std::deque<wave_header>& headers);

} // namespace qorlum::test
