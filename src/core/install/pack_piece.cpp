/*
 * Checks the pack inside an open installer by handing survey_pack a window on that file.
 * pack_piece_damage takes the window's bounds from the tail, and the survey's reads and seeks pass
 * through it to the shared raw_file.
 */
#include "install/pack_piece.h"

#include "pack/byte_source.h"
#include "pack/pack_error.h"
#include "pack/pack_survey.h"

#include <algorithm>

namespace qorlum {

namespace {

// Bytes [start, start + length) of a file, read as a source of their own: offset 0 is the
// piece's first byte, and nothing past its end is read.
class piece_source final : public byte_source {
public:
    piece_source(raw_file& file, std::int64_t start, std::int64_t length)
        : file_(file), start_(start), length_(length) {}

    // Seeks before each read, so it does not matter where the shared file stands. With length_ 100
    // and pos_ 90, a 32-byte buffer gets at most 10 bytes; 0 means the end or a failed seek.
    std::size_t read(std::span<std::uint8_t> out) override {
        const std::int64_t left = std::max<std::int64_t>(0, length_ - pos_);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(out.size())));
        if (want == 0 || !file_.seek(start_ + pos_)) {
            return 0;
        }
        const std::size_t got = file_.read(out.first(want));
        pos_ += static_cast<std::int64_t>(got);
        return got;
    }
    bool seek(std::int64_t offset) override {
        // The offset equal to length_ is allowed and reads as the end; a refused seek leaves pos_
        // unchanged.
        if (offset < 0 || offset > length_) {
            return false;
        }
        pos_ = offset;
        return true;
    }
    bool seek_relative(std::int64_t delta) override { return seek(pos_ + delta); }

private:
    raw_file& file_;
    std::int64_t start_;
    std::int64_t length_;
    std::int64_t pos_ = 0;
};

} // namespace

std::optional<std::string> pack_piece_damage(raw_file& installer, const program_tail& tail) {
    piece_source piece(installer, tail.pack_start, tail.pack_length());
    const pack_survey s = survey_pack(piece);
    if (s.error == pack_error::none) {
        return std::nullopt;
    }
    return std::string(pack_error_text(s.error));
}

} // namespace qorlum
