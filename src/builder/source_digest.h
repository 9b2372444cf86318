// The SHA-256 of an audio file's bytes, which names its built sounds in the sound cache. A file
// is read once per process however many packs name it: the digest is kept for the file's
// device, inode, size and modification time, so a file changed meanwhile is read again.
#pragma once

#include "digest/sha256.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace qorlum::builder {

// sha256_of_file, once per file: safe to call from any thread.
class source_digests {
public:
    std::optional<sha256_sum> of(const std::filesystem::path& path);

private:
    using identity = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;
    std::mutex mutex_;
    std::map<identity, sha256_sum> known_;
};

} // namespace qorlum::builder
