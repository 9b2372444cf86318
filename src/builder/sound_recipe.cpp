/*
 * Writes a recipe as one line of text and hashes that line with the source's digest to make its
 * key. The path stays out of both, so the same bytes under two names give one key.
 */
#include "sound_recipe.h"

#include "audio_input.h"

#include <cstdio>

namespace qorlum::tool {

std::string recipe_text(const sound_recipe& r) {
    char target[40];
    // %a: the target's exact bits, so two targets that print alike never share an entry.
    std::snprintf(target, sizeof target, "%a", r.target.lufs);
    std::string text = "qorlum built sound " + std::to_string(builder_processing_version);
    text += r.kind == sound_kind::speech ? " speech" : " music";
    // A kept level leaves the lufs figure out: two such recipes that differ only in an unused
    // target get the same key.
    text += r.target.keep ? std::string(" keep") : " lufs " + std::string(target);
    text += " rate " + std::to_string(pack_sample_rate);
    text += r.limit ? " first " + std::to_string(*r.limit) : std::string(" whole");
    return text;
}

sha256_sum recipe_key(const sha256_sum& source, const sound_recipe& recipe) {
    const std::string text = recipe_text(recipe) + " source " + hex_of(source);
    return sha256_of_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace qorlum::tool
