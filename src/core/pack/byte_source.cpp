/*
 * Serves bytes from memory under the same contract as a file, and turns a path into an open source
 * or the reason it did not open. Reads and both seeks share one position that stays within
 * 0..size, so the subtraction in read cannot wrap.
 */
#include "pack/byte_source.h"

#include <algorithm>
#include <cstring>

namespace qorlum {

std::size_t memory_source::read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    if (n > 0) {
        std::memcpy(out.data(), bytes_.data() + pos_, n);
    }
    pos_ += n;
    return n;
}

bool memory_source::seek(std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size()) {
        return false;
    }
    pos_ = static_cast<std::size_t>(offset);
    return true;
}

bool memory_source::seek_relative(std::int64_t delta) {
    const auto pos = static_cast<std::int64_t>(pos_);
    // Compared with the distances to both ends, so pos + delta is never computed for a delta that
    // could overflow it: at position 4 of 10 bytes, -4..6 pass.
    if (delta < -pos || delta > static_cast<std::int64_t>(bytes_.size()) - pos) {
        return false;
    }
    return seek(pos + delta);
}

opened_source open_file_source(const std::filesystem::path& path) {
    opened_source out;
    raw_file f = raw_file::open_read(path, &out.failure);
    if (f) {
        out.source = std::make_unique<file_source>(std::move(f));
    }
    return out;
}

} // namespace qorlum
