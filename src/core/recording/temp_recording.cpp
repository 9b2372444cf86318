#include "recording/temp_recording.h"

#include "library/bytes.h"

#include <array>

namespace qorlum {

temp_recording::temp_recording(std::filesystem::path path)
    : path_(std::move(path)), file_(raw_file::create(path_)), created_(file_.is_open()) {}

void temp_recording::append(std::span<const std::int16_t, capture_buffer_samples> samples) {
    if (!whole()) {
        return;
    }
    std::array<std::uint8_t, capture_buffer_bytes> bytes;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        store_u16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
    if (!file_.write_all(bytes)) {
        failed_ = true;
        file_.close();
        return;
    }
    ++buffers_;
}

} // namespace qorlum
