// The file of one built sound in the sound cache: a fixed head (a marker, the builder's
// processing version, the recipe's key, the length and digest of the samples, the survey and
// the level report, the stream's size and a SHA-256 checksum), then the encoded stream. The
// checksum covers the head's fields before it and the whole stream, so an entry cut short,
// overwritten or flipped on the disk fails its check and is built again.
#pragma once

#include "built_sound.h"

#include <optional>
#include <vector>

namespace qorlum::builder {

inline constexpr std::size_t entry_head_size = 265; // the checksum its last 32 bytes

// The head of `sound` under `key`, with `checksum` in its last 32 bytes.
std::vector<std::uint8_t> encode_entry_head(const sha256_sum& key, const built_sound& sound,
                                            const sha256_sum& checksum);

// The checksum of an entry: the SHA-256 of its head's fields (the head without its last 32
// bytes) followed by its stream.
inline constexpr std::size_t entry_checksum_size = 32;

// Reads and checks the entry in `file` against `key`: the built sound (its stream still in
// the file) or nothing when the entry is not whole, not of this builder or fails its checksum.
std::optional<built_sound> read_entry(spool_file file, const sha256_sum& key);

} // namespace qorlum::builder
