/*
 * Computes SHA-256 through libsodium, either in one call or through a stream that is fed pieces
 * and then finished once. The file digest uses the stream with a fixed block, so memory use does
 * not grow with the file.
 */
#include "digest/sha256.h"

#include "library/raw_file.h"

#include <sodium.h>

#include <vector>

namespace qorlum {

sha256_stream::sha256_stream() : state_(std::make_unique<crypto_hash_sha256_state>()) {
    crypto_hash_sha256_init(state_.get());
}

// Defined here because the header only declares the state type, and unique_ptr needs the complete
// type to delete it.
sha256_stream::~sha256_stream() = default;

void sha256_stream::add(std::span<const std::uint8_t> bytes) {
    crypto_hash_sha256_update(state_.get(), bytes.data(), bytes.size());
}

// Ends the stream: the state is spent, so no add() or second finish() may follow.
sha256_sum sha256_stream::finish() {
    sha256_sum sum{};
    crypto_hash_sha256_final(state_.get(), sum.data());
    return sum;
}

sha256_sum sha256_of_bytes(std::span<const std::uint8_t> bytes) {
    sha256_sum sum{};
    crypto_hash_sha256(sum.data(), bytes.data(), bytes.size());
    return sum;
}

std::optional<file_sha256> sha256_of_file(const std::filesystem::path& path) {
    raw_file f = raw_file::open_read(path);
    if (!f) {
        return std::nullopt;
    }
    sha256_stream digest;
    std::vector<std::uint8_t> block(1 << 18);
    file_sha256 out;
    for (;;) {
        const std::size_t got = f.read(block);
        digest.add(std::span(block.data(), got));
        out.size += got;
        // A short read ends the loop, so a file of exactly 262144 bytes takes a second read of 0
        // bytes.
        if (got < block.size()) {
            break;
        }
    }
    if (f.size() < 0 || static_cast<std::uint64_t>(f.size()) != out.size) {
        return std::nullopt; // a read error before the end
    }
    out.sum = digest.finish();
    return out;
}

std::string hex_of(const sha256_sum& sum) {
    // sodium_bin2hex writes a closing NUL as well, hence 65 characters for 32 bytes; the NUL is
    // dropped afterwards.
    std::string out(sum.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), sum.data(), sum.size());
    out.pop_back();
    return out;
}

} // namespace qorlum
