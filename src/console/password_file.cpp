/*
 * Checks, hashes, stores and verifies the console's password. store_password refuses a short
 * password before it spends memory on the hash, then writes the hash as a single line;
 * read_password_hash takes that line back, and password_matches checks a login against it.
 * Failures come back as text or as an empty result.
 */
#include "password_file.h"

#include "library/staged_file.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <span>

namespace qorlum::console {

namespace {

std::size_t utf8_chars(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes are 10xxxxxx and are not counted: "é" is the bytes C3 A9 and
        // counts as one.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

bool sodium_ready() {
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<std::string> password_refusal(const std::string& password) {
    if (utf8_chars(password) < password_min_chars) {
        return "the password has " + std::to_string(utf8_chars(password)) +
               " characters; give at least " + std::to_string(password_min_chars);
    }
    return std::nullopt;
}

std::optional<std::string> store_password(const std::filesystem::path& dir,
                                          const std::string& password) {
    if (auto why = password_refusal(password)) {
        return why;
    }
    if (!sodium_ready()) {
        return "libsodium could not start";
    }
    // The hash string is zero-terminated within this size and carries its own salt and costs, so
    // nothing else has to be stored to verify it.
    char hash[crypto_pwhash_STRBYTES]{};
    if (::crypto_pwhash_str(hash, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return "no memory to hash the password";
    }
    std::string line = std::string(hash) + "\n";
    const std::filesystem::path target = dir / password_file_name;
    // The temporary file is made readable by its owner only from its first byte on.
    const mode_t old = ::umask(077);
    const bool stored =
        replace_file(target, per_process_name(target),
                     std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    ::umask(old);
    ::sodium_memzero(hash, sizeof hash);
    if (!stored) {
        return target.string() + " could not be written (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> read_password_hash(const std::filesystem::path& dir) {
    std::ifstream in(dir / password_file_name);
    std::string line;
    // Only the first line counts. STRBYTES includes the closing zero, so a line of that length or
    // more cannot be a hash.
    if (!in || !std::getline(in, line) || line.rfind("$argon2id$", 0) != 0 ||
        line.size() >= crypto_pwhash_STRBYTES) {
        return std::nullopt;
    }
    return line;
}

// Answers false too when libsodium could not start, so no login passes then.
bool password_matches(const std::string& hash, const std::string& password) {
    return sodium_ready() &&
           ::crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace qorlum::console
