// The console's password: an Argon2id hash (libsodium's crypto_pwhash_str, its own salt and
// costs inside the string) in one file of the installation, readable by its owner only. The
// password itself is never stored, and none is built in: without the file the console does not
// start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::console {

inline constexpr const char* password_file_name = "console-password";
// The fewest characters (not bytes) a password may have.
inline constexpr std::size_t password_min_chars = 12;

// Why `password` is not taken, or nothing when it is.
std::optional<std::string> password_refusal(const std::string& password);

// Hashes `password` and replaces the file in `dir` whole (mode 0600); what failed otherwise.
std::optional<std::string> store_password(const std::filesystem::path& dir,
                                          const std::string& password);

// The stored hash, or nothing when the file is missing, unreadable or holds no hash.
std::optional<std::string> read_password_hash(const std::filesystem::path& dir);

// Whether `password` is the one `hash` was made from. Costs the hash's memory and time.
bool password_matches(const std::string& hash, const std::string& password);

} // namespace qorlum::console
