#include "built_sound.h"

#include <algorithm>
#include <vector>

namespace qorlum::tool {

namespace {

constexpr std::size_t read_piece = 1 << 16;

} // namespace

bool read_pieces(const spool_file& file, std::uint64_t offset, std::uint64_t size,
                 const std::function<bool(std::span<const std::uint8_t>)>& each) {
    std::vector<std::uint8_t> piece(read_piece);
    for (std::uint64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
        if (file.read_at(offset + at, std::span(piece.data(), n)) != n ||
            !each(std::span<const std::uint8_t>(piece.data(), n))) {
            return false;
        }
        at += n;
    }
    return true;
}

} // namespace qorlum::tool
