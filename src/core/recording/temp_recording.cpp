/*
 * Writes capture buffers to the recording file and stops for good at the first write that fails.
 * record_samples() cuts a run of samples into such buffers and sends them through capture_buffer()
 * in order with one shared state, then to append().
 */
#include "recording/temp_recording.h"

#include "library/bytes.h"

#include <algorithm>
#include <array>
#include <bit>

namespace qorlum {

// Members are initialised in the order they are declared, so the file is created from path_, not
// from the moved-from parameter, and created_ is read last.
temp_recording::temp_recording(std::filesystem::path path)
    : path_(std::move(path)), file_(raw_file::create(path_)), created_(file_.is_open()) {}

void temp_recording::append(std::span<const std::int16_t, capture_buffer_samples> samples) {
    if (!whole()) {
        return;
    }
    // The file is little-endian; on a little-endian host the samples are those bytes already.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    std::array<std::uint8_t, capture_buffer_bytes> swapped;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            store_u16(swapped.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
        }
        bytes = swapped.data();
    }
    if (!file_.write_all({bytes, capture_buffer_bytes})) {
        failed_ = true;
        file_.close();
        return;
    }
    ++buffers_;
}

void record_samples(capture_state& state, temp_recording& rec,
                    std::span<const std::int16_t> samples) {
    for (std::size_t at = 0; at < samples.size(); at += capture_buffer_samples) {
        std::array<std::int16_t, capture_buffer_samples> buffer;
        const auto part =
            samples.subspan(at, std::min<std::size_t>(capture_buffer_samples, samples.size() - at));
        // 5000 samples make three buffers, the last with 904 samples and 1144 zeros. The zeros go
        // in before capture_buffer() runs, so it works on a fully set buffer.
        std::fill(std::copy(part.begin(), part.end(), buffer.begin()), buffer.end(), 0);
        capture_buffer(state, buffer);
        rec.append(buffer);
    }
}

} // namespace qorlum
