// Ed25519 signatures in minisign's file formats, through libsodium: the key pair files a
// studio keeps (the public key it hands to the shops, the secret key it signs with) and the
// ".minisig" signature beside a signed file. Files written here verify with minisign, and
// minisign's files verify here.
//
// A signature file is four lines: an untrusted comment, the signature ("ED": over the BLAKE2b-512
// hash of the file, what minisign makes by default; "Ed": over the file itself, the legacy form,
// still verified), the trusted comment, and the global signature over the signature and the
// trusted comment, so the trusted comment cannot be changed without the key. Every signature
// names the key that made it by its 8-byte id; a file signed by another key is refused by id
// before any signature is checked.
//
// The secret key file is encrypted with a password by default (scrypt, as minisign does); an
// unencrypted one (minisign -W) is for automation that keeps the file safe by other means.
#pragma once

#include "fleet/fleet_error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qorlum::fleet {

using key_id = std::array<std::uint8_t, 8>;

struct public_key {
    key_id id{};
    std::array<std::uint8_t, 32> key{};
};

struct secret_key {
    key_id id{};
    std::array<std::uint8_t, 64> key{}; // libsodium's form: the seed, then the public key
    ~secret_key();                      // wiped, so no copy lingers in freed memory
    secret_key() = default;
    secret_key(const secret_key&) = default;
    secret_key& operator=(const secret_key&) = default;
};

struct key_pair {
    public_key pub;
    secret_key secret;
};

// The cost of the password hash that protects a secret key file. minisign's own keys use
// `sensitive` (about 1 GiB of memory); `interactive` is for tests.
struct scrypt_cost {
    std::uint64_t opslimit;
    std::uint64_t memlimit;
};
scrypt_cost sensitive_cost();
scrypt_cost interactive_cost();

// A fresh key pair with a random id. Needs libsodium initialised (fleet_init).
key_pair generate_key_pair();

// The key id as minisign prints it: the id read as a little-endian number, in upper-case hex.
std::string key_id_text(const key_id& id);

// The public key file ("untrusted comment: minisign public key ID" and the key line).
std::string public_key_file(const public_key& key);
// The public key from a public key file, or from its key line alone (as `minisign -P` takes it).
result<public_key> parse_public_key(std::string_view text);
// The base64 key line of a public key: what a subscription stores.
std::string public_key_line(const public_key& key);

// The secret key file, encrypted with `password` under `cost`, or unencrypted without one.
std::string secret_key_file(const secret_key& key, const std::optional<std::string>& password,
                            scrypt_cost cost);
// Whether a secret key file's text asks for a password; nothing when it is no key file.
std::optional<bool> secret_key_encrypted(std::string_view text);
// The secret key from its file; `password` is asked only for an encrypted file. A wrong password
// is found by the file's own checksum.
result<secret_key> parse_secret_key(std::string_view text,
                                    const std::function<std::optional<std::string>()>& password);

// A signature file of `message` in the "ED" form. The comments are single lines of at most
// 1024 bytes (longer ones are cut, line breaks become spaces).
std::string sign_message(const secret_key& key, std::span<const std::uint8_t> message,
                         std::string_view trusted_comment, std::string_view untrusted_comment);

// The trusted comment of a signature of `message` by `key`, or why the signature does not hold.
result<std::string> verify_message(const public_key& key, std::span<const std::uint8_t> message,
                                   std::string_view signature_file);

// Initialises libsodium once; false when it cannot (no random source).
bool fleet_init();

} // namespace qorlum::fleet
