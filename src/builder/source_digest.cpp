#include "source_digest.h"

#include <sys/stat.h>

namespace qorlum::builder {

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
    const auto read = sha256_of_file(path);
    if (!read) {
        return std::nullopt;
    }
    if (identity_of(path) == id) {
        std::lock_guard lock(mutex_);
        known_.emplace(*id, read->sum);
    }
    return read->sum;
}

} // namespace qorlum::builder
