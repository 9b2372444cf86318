#include "fleet/file_digest.h"

#include "library/raw_file.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace qorlum::fleet {

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

} // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> sum{};
    crypto_hash_sha256(sum.data(), bytes.data(), bytes.size());
    return hex(sum);
}

std::optional<file_digest> digest_file(const std::filesystem::path& path) {
    raw_file f = raw_file::open_read(path);
    if (!f) {
        return std::nullopt;
    }
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    std::vector<std::uint8_t> block(1 << 16);
    file_digest d;
    for (;;) {
        const std::size_t got = f.read(block);
        crypto_hash_sha256_update(&st, block.data(), got);
        d.size += got;
        if (got < block.size()) {
            break;
        }
    }
    if (f.size() < 0 || static_cast<std::uint64_t>(f.size()) != d.size) {
        return std::nullopt; // a read error before the end
    }
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> sum{};
    crypto_hash_sha256_final(&st, sum.data());
    d.sha256 = hex(sum);
    return d;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    raw_file f = raw_file::open_read(path);
    if (!f || f.size() < 0 || static_cast<std::uint64_t>(f.size()) > limit) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(f.size()), '\0');
    if (f.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}) != text.size()) {
        return std::nullopt;
    }
    return text;
}

result<std::optional<std::string>> read_if_present(const std::filesystem::path& path,
                                                   std::size_t limit) {
    open_failure why = open_failure::none;
    if (!raw_file::open_read(path, &why) && why == open_failure::not_found) {
        return std::optional<std::string>();
    }
    auto text = read_small_file(path, limit);
    if (!text) {
        return fleet_error{path.string() + " cannot be read"};
    }
    return std::optional<std::string>(std::move(text));
}

} // namespace qorlum::fleet
