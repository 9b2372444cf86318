// SHA-256 of bytes handed over at once or in pieces, and of a file read a block at a time (so a
// pack or an hour of audio of any size), with its lower-case hex.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct crypto_hash_sha256_state;

namespace qorlum {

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

sha256_sum sha256_of_bytes(std::span<const std::uint8_t> bytes);

// The digest of a file's bytes and how many there were; nothing when it cannot be read whole.
struct file_sha256 {
    sha256_sum sum{};
    std::uint64_t size = 0;
};
std::optional<file_sha256> sha256_of_file(const std::filesystem::path& path);

// Lower-case hex.
std::string hex_of(const sha256_sum& sum);

} // namespace qorlum
