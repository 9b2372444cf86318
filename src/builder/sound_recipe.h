// What shapes a built sound: the audio file (its bytes), its kind, the loudness it is levelled
// to and how much of it is stored. Two recipes with the same key give the same bytes, which is
// what lets the sound cache hand a sound made for one pack to another.
#pragma once

#include "sound_levels.h"
#include "source_digest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::tool {

// Raised whenever a change to the reading, resampling, levelling, dither or stream encoding
// changes the bytes a recipe gives: entries of older builders are then never found again.
inline constexpr std::uint32_t builder_processing_version = 1;

struct sound_recipe {
    std::filesystem::path path;
    sound_kind kind = sound_kind::speech;
    level_target target;
    std::optional<std::uint64_t> limit; // the most samples stored (a loop end); nothing: all
};

// The recipe without its file, as text: the same for the same result from the same bytes.
std::string recipe_text(const sound_recipe& recipe);

// The cache's name of a recipe whose file's bytes have `source` as their digest.
sha256_sum recipe_key(const sha256_sum& source, const sound_recipe& recipe);

} // namespace qorlum::tool
