/*
 * Hashes byte spans and files, and reads small text files whole or not at all. Failures of
 * digest_file and read_small_file come back as nothing; read_if_present wraps the latter to tell a
 * missing file from an unreadable one.
 */
#include "fleet/file_digest.h"

#include "digest/sha256.h"
#include "library/raw_file.h"

#include <vector>

namespace qorlum::fleet {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    return hex_of(sha256_of_bytes(bytes));
}

std::optional<file_digest> digest_file(const std::filesystem::path& path) {
    const auto read = sha256_of_file(path);
    if (!read) {
        return std::nullopt;
    }
    return file_digest{hex_of(read->sum), read->size};
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    raw_file f = raw_file::open_read(path);
    // The sign is tested before the cast, as a negative size would turn into a huge unsigned one,
    // and the limit before memory is allocated for the text.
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
    // This open only asks why it failed; read_small_file opens the file again for its content.
    if (!raw_file::open_read(path, &why) && why == open_failure::not_found) {
        return std::optional<std::string>();
    }
    auto text = read_small_file(path, limit);
    if (!text) {
        return fleet_error{error_code::unreadable_file, path.string() + " cannot be read"};
    }
    return std::optional<std::string>(std::move(text));
}

} // namespace qorlum::fleet
