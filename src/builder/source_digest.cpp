#include "source_digest.h"

#include "library/raw_file.h"

#include <sodium.h>

#include <sys/stat.h>
#include <vector>

namespace qorlum::tool {

namespace {

std::optional<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>>
identity_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return std::tuple{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          st.st_mtim.tv_nsec};
}

} // namespace

sha256_stream::sha256_stream() : state_(std::make_unique<crypto_hash_sha256_state>()) {
    crypto_hash_sha256_init(state_.get());
}

sha256_stream::~sha256_stream() = default;

void sha256_stream::add(std::span<const std::uint8_t> bytes) {
    crypto_hash_sha256_update(state_.get(), bytes.data(), bytes.size());
}

sha256_sum sha256_stream::finish() {
    sha256_sum sum{};
    crypto_hash_sha256_final(state_.get(), sum.data());
    return sum;
}

std::optional<sha256_sum> sha256_of_file(const std::filesystem::path& path) {
    raw_file f = raw_file::open_read(path);
    if (!f) {
        return std::nullopt;
    }
    sha256_stream digest;
    std::vector<std::uint8_t> block(1 << 18);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t got = f.read(block);
        digest.add(std::span(block.data(), got));
        total += got;
        if (got < block.size()) {
            break;
        }
    }
    if (f.size() < 0 || static_cast<std::uint64_t>(f.size()) != total) {
        return std::nullopt; // a read error before the end
    }
    return digest.finish();
}

sha256_sum sha256_of_bytes(std::span<const std::uint8_t> bytes) {
    sha256_sum sum{};
    crypto_hash_sha256(sum.data(), bytes.data(), bytes.size());
    return sum;
}

std::string hex_of(const sha256_sum& sum) {
    std::string out(sum.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), sum.data(), sum.size());
    out.pop_back();
    return out;
}

std::optional<sha256_sum> source_digests::of(const std::filesystem::path& path) {
    const auto id = identity_of(path);
    if (!id) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        if (auto it = known_.find(*id); it != known_.end()) {
            return it->second;
        }
    }
    // Read outside the lock: two workers may digest one file at once, which costs a read but
    // never a wrong sum.
    auto sum = sha256_of_file(path);
    if (sum && identity_of(path) == id) {
        std::lock_guard lock(mutex_);
        known_.emplace(*id, *sum);
    }
    return sum;
}

} // namespace qorlum::tool
