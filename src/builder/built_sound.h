// What shapes a built sound, its recipe: the audio file (its bytes), its kind, the loudness it
// is levelled to and how much of it is stored. Two recipes with the same key give the same
// bytes, which is what lets the sound cache hand a sound made for one pack to another.
//
// A sound made for a pack and kept aside until the pack is written: its level report, the
// digest of its samples (its default id) and its encoded stream in a file, either a spooled
// file of this build or an entry of the sound cache. Packs copy the stream, so a sound that
// several packs use is made once and a pack is assembled in its manifest's order whatever
// order the workers finished in.
#pragma once

#include "sound_levels.h"
#include "source_digest.h"
#include "spool_file.h"

#include "pack/pack_stream_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qorlum::builder {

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

struct built_sound {
    sound_survey survey;
    level_report report;
    sample_digest digest;
    std::uint32_t length = 0;
    spool_file file; // the stream lies at [stream_offset, stream_offset + stream_size)
    std::uint64_t stream_offset = 0;
    std::uint64_t stream_size = 0;
    bool from_cache = false;
};

// Hands `size` bytes of `file` from `offset` to `each`, a piece at a time; false when the file
// ends early or `each` says false.
bool read_pieces(const spool_file& file, std::uint64_t offset, std::uint64_t size,
                 const std::function<bool(std::span<const std::uint8_t>)>& each);

// The same for a built sound's stream.
inline bool read_stream(const built_sound& sound,
                        const std::function<bool(std::span<const std::uint8_t>)>& each) {
    return read_pieces(sound.file, sound.stream_offset, sound.stream_size, each);
}

} // namespace qorlum::builder
