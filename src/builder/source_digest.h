// The SHA-256 of an audio file's bytes, which names its built sounds in the sound cache. A file
// is read once per process however many packs name it: the digest is kept for the file's
// device, inode, size and modification time, so a file changed meanwhile is read again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>

struct crypto_hash_sha256_state;

namespace qorlum::tool {

using sha256_sum = std::array<std::uint8_t, 32>;

// A digest of bytes handed over in pieces.
class sha256_stream {
public:
    sha256_stream();
    ~sha256_stream();
    sha256_stream(const sha256_stream&) = delete;
    sha256_stream& operator=(const sha256_stream&) = delete;
    void add(std::span<const std::uint8_t> bytes);
    sha256_sum finish();

private:
    std::unique_ptr<crypto_hash_sha256_state> state_;
};

// The digest of the file's bytes, read a block at a time; nothing when it cannot be read whole.
std::optional<sha256_sum> sha256_of_file(const std::filesystem::path& path);
sha256_sum sha256_of_bytes(std::span<const std::uint8_t> bytes);

// Lower-case hex.
std::string hex_of(const sha256_sum& sum);

// sha256_of_file, once per file: safe to call from any thread.
class source_digests {
public:
    std::optional<sha256_sum> of(const std::filesystem::path& path);

private:
    using identity = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;
    std::mutex mutex_;
    std::map<identity, sha256_sum> known_;
};

} // namespace qorlum::tool
