/*
 * Test helpers that lay out a row of wave headers over one shared byte block, queue them on an
 * output, and later turn the notices received back into header indices by comparing addresses.
 */
#include "device_support.h"

namespace qorlum::test {

std::vector<int> notice_log::order(const std::deque<wave_header>& headers) const {
    std::vector<int> v;
    for (const wave_notice& n : notices) {
        // Stays -1 for a notice whose header is not in the deque, so a stray notice shows up in a
        // comparison.
        int index = -1;
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (&headers[i] == n.header) {
                index = static_cast<int>(i);
            }
        }
        v.push_back(index);
    }
    return v;
}

std::deque<wave_header> make_headers(std::vector<std::uint8_t>& storage, int count,
                                     std::uint32_t bytes) {
    // Reusing `storage` for a second set may move the block and leave the first set's data
    // pointers dangling.
    storage.assign(static_cast<std::size_t>(count) * bytes, 0);
    std::deque<wave_header> headers;
    for (int i = 0; i < count; ++i) {
        wave_header h;
        h.data = storage.data() + static_cast<std::size_t>(i) * bytes;
        h.buffer_length = bytes;
        headers.push_back(h);
    }
    return headers;
}

void queue_all(wave_out& out, std::deque<wave_header>& headers) {
    for (auto& h : headers) {
        out.prepare(h);
        out.write(h);
    }
}

} // namespace qorlum::test
