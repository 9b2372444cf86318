/*
 * Reads a stretch of a file through one fixed buffer and derives the cache key of a recipe. The
 * key is the SHA-256 of a text that joins the processing version, the settings that shape the
 * sound and the digest of the source bytes; the path stays out, so a renamed file keeps its key.
 */
#include "built_sound.h"

#include "audio_input.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qorlum::builder {

namespace {

constexpr std::size_t read_piece = 1 << 16;

} // namespace

bool read_pieces(const spool_file& file, std::uint64_t offset, std::uint64_t size,
                 const std::function<bool(std::span<const std::uint8_t>)>& each) {
    std::vector<std::uint8_t> piece(read_piece);
    // For 150000 bytes the pieces are 65536, 65536 and 18928; for a size of 0 `each` is not called
    // and the result is true.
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

std::string recipe_text(const sound_recipe& r) {
    char target[40];
    // %a: the target's exact bits, so two targets that print alike never share an entry.
    std::snprintf(target, sizeof target, "%a", r.target.lufs);
    std::string text = "qorlum built sound " + std::to_string(builder_processing_version);
    text += r.kind == sound_kind::speech ? " speech" : " music";
    // With keep set the lufs figure is left out, so recipes that differ only in that figure share
    // one key.
    text += r.target.keep ? std::string(" keep") : " lufs " + std::string(target);
    text += " rate " + std::to_string(signal::pack_sample_rate);
    text += r.limit ? " first " + std::to_string(*r.limit) : std::string(" whole");
    return text;
}

sha256_sum recipe_key(const sha256_sum& source, const sound_recipe& recipe) {
    const std::string text = recipe_text(recipe) + " source " + hex_of(source);
    return sha256_of_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace qorlum::builder
