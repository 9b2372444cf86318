#include "ring_support.h"

namespace qorlum::test {

std::int16_t ring_sample(std::int64_t n) {
    // Neighbouring samples and buffers differ; the sequence does not repeat within 30011.
    return static_cast<std::int16_t>((n * 7919) % 30011 - 15005);
}

std::vector<std::int16_t> ring_samples(std::int64_t from, std::int64_t count) {
    std::vector<std::int16_t> v;
    for (std::int64_t i = 0; i < count; ++i) {
        v.push_back(ring_sample(from + i));
    }
    return v;
}

ring_fixture::ring_fixture()
    : p(dir.path(), [this] { return now; }),
      out(devices, p, [this](std::span<std::int16_t, fill_samples> s) {
          for (auto& x : s) {
              x = ring_sample(filled++);
          }
      }) {
    p.settings.on_hold_level = 100; // the recording then holds the samples as filled
}

void ring_fixture::notice(const wave_notice& n) {
    ++notices;
    out.buffer_done(n.handle, n.header);
}

int ring_fixture::done_headers() const {
    int n = 0;
    for (int k = 0; k < ring_buffers; ++k) {
        n += (out.header(k).flags & header_done) ? 1 : 0;
    }
    return n;
}

} // namespace qorlum::test
