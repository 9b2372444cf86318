/*
 * Reads and writes minisign's key and signature text files and does their cryptography through
 * libsodium. The text side goes through lines_of, base64 and unbase64, with each decoded blob
 * checked for its exact size before its bytes are picked apart at fixed offsets. Signing and
 * verifying share one layout: a first signature over the message or its hash, then a second over
 * the first signature and the trusted comment, so neither can be swapped alone. Parsing failures
 * come back as fleet_error values or as nothing, and fleet_init must have succeeded before the
 * rest is used.
 */
#include "fleet/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorlum::fleet {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t comment_max = 1024;
// Ample for what sign_message writes: two comments of 1024, their prefixes of 19 and 17, base64
// lines of 100 and 88 and four line ends make 2276 bytes.
constexpr std::size_t signature_file_max = 8192;
constexpr std::size_t key_file_max = 8192;

// The byte layouts of minisign's files.
constexpr std::size_t public_blob_size = 2 + 8 + 32;    // "Ed", id, key
constexpr std::size_t signature_blob_size = 2 + 8 + 64; // "ED"/"Ed", id, signature
constexpr std::size_t keynum_size = 8 + 64 + 32;        // id, key, checksum
// Two-byte tags for signature, password hash and checksum, a 32-byte salt, two 8-byte costs, then
// the 104-byte key part: 158 bytes. The offsets below follow from this order, 6 + 32 = 38, then 46
// and 54, and must change together with it.
constexpr std::size_t secret_blob_size = 2 + 2 + 2 + 32 + 8 + 8 + keynum_size;
constexpr std::size_t salt_offset = 6;
constexpr std::size_t ops_offset = 38;
constexpr std::size_t mem_offset = 46;
constexpr std::size_t keynum_offset = 54;

// Caps on the password hash a secret key file asks for: a file cannot make the signer spend
// more than minisign's own strongest setting allows, many times over.
constexpr std::uint64_t opslimit_max = std::uint64_t{1} << 32;
constexpr std::uint64_t memlimit_max = std::uint64_t{4} << 30;

std::string base64(std::span<const std::uint8_t> bytes) {
    // The macro counts the closing NUL that sodium_bin2base64 writes: 42 bytes need 57, and the
    // resize below leaves the 56 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Exactly `size` bytes from a base64 line, or nothing.
std::optional<std::vector<std::uint8_t>> unbase64(std::string_view line, std::size_t size) {
    // Three spare bytes let a slightly long line decode and fail on its count. With `end` passed,
    // sodium stops at the first foreign character without failing, so the test that it reached the
    // end of the line is what refuses trailing junk.
    std::vector<std::uint8_t> out(size + 3);
    std::size_t got = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), line.data(), line.size(), nullptr, &got, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size() || got != size) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// Starts from the highest byte so that each shift makes room for the next lower one; the bytes 2A
// 01 followed by six zeros give 0x12A on any machine.
std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The file's lines without their line ends ("\n" or "\r\n"); a last line without one counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    // Views into `text`, which must outlive them. A final line end adds no empty line: "a\r\nb\n"
    // gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Keeps a caller's comment from adding lines to the four-line signature file: line ends become
// spaces, and text past 1024 bytes is dropped.
std::string one_line(std::string_view text) {
    std::string out(text.substr(0, comment_max));
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

// minisign's checksum of a secret key: BLAKE2b-256 over the algorithm, the id and the key.
std::array<std::uint8_t, 32> key_checksum(const secret_key& key) {
    std::array<std::uint8_t, 32> sum{};
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, sum.size());
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>("Ed"), 2);
    crypto_generichash_update(&st, key.id.data(), key.id.size());
    crypto_generichash_update(&st, key.key.data(), key.key.size());
    crypto_generichash_final(&st, sum.data(), sum.size());
    return sum;
}

// XORs the key part of a secret key blob with the scrypt stream of the password.
bool apply_password(std::span<std::uint8_t> keynum, const std::string& password,
                    const std::uint8_t* salt, std::uint64_t ops, std::uint64_t mem) {
    // One stream covers id, key and checksum, and as XOR undoes itself, the same call with the
    // same salt and costs both encrypts and decrypts. It returns false with `keynum` untouched
    // when scrypt fails, for instance for lack of memory.
    std::vector<std::uint8_t> stream(keynum.size());
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                           password.size(), salt, ops,
                                           static_cast<std::size_t>(mem)) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < keynum.size(); ++i) {
        keynum[i] ^= stream[i];
    }
    sodium_memzero(stream.data(), stream.size());
    return true;
}

// The signature and its key line (the second line) of a signature file, parsed.
struct parsed_signature {
    // True for "ED", where the signature covers the BLAKE2b-512 hash of the message; false for
    // "Ed", where it covers the message itself.
    bool prehashed = false;
    key_id id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global{};
};

// Checks the outer form before decoding: size, at least four lines, the two comment prefixes. It
// proves nothing about the signature, which is verify_message's part.
result<parsed_signature> parse_signature(std::string_view text) {
    if (text.size() > signature_file_max) {
        return fleet_error{error_code::bad_signature,
                           "the signature file is larger than a signature can be"};
    }
    const auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix)) {
        return fleet_error{error_code::bad_signature,
                           "the signature file is not in minisign's format"};
    }
    for (std::size_t i = 4; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            return fleet_error{error_code::bad_signature,
                               "the signature file has more than a signature in it"};
        }
    }
    const auto blob = unbase64(lines[1], signature_blob_size);
    const auto global = unbase64(lines[3], 64);
    if (!blob || !global) {
        return fleet_error{error_code::bad_signature,
                           "the signature file's signature lines do not decode"};
    }
    parsed_signature s;
    if ((*blob)[0] == 'E' && (*blob)[1] == 'D') {
        s.prehashed = true;
    } else if (!((*blob)[0] == 'E' && (*blob)[1] == 'd')) {
        return fleet_error{error_code::bad_signature,
                           "the signature is of an algorithm other than Ed25519"};
    }
    std::copy_n(blob->begin() + 2, 8, s.id.begin());
    std::copy_n(blob->begin() + 10, 64, s.signature.begin());
    s.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::copy(global->begin(), global->end(), s.global.begin());
    return s;
}

} // namespace

// Wipes the key when an object goes, so that each copy made along the way clears its own bytes;
// sodium_memzero is used because a plain memset could be optimised away. The id is public and is
// left.
secret_key::~secret_key() {
    sodium_memzero(key.data(), key.size());
}

// sodium_init gives 0 the first time and 1 when it was done already, so a repeated call also
// succeeds; only a negative result is failure.
bool fleet_init() {
    return sodium_init() >= 0;
}

scrypt_cost sensitive_cost() {
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

scrypt_cost interactive_cost() {
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE};
}

key_pair generate_key_pair() {
    key_pair kp;
    // The id is random and not derived from the key; both halves carry it, so that verify_message
    // can tell a wrong key from a bad signature.
    randombytes_buf(kp.pub.id.data(), kp.pub.id.size());
    kp.secret.id = kp.pub.id;
    crypto_sign_keypair(kp.pub.key.data(), kp.secret.key.data());
    return kp;
}

// Prints the id as one little-endian number in upper-case hex without leading zeros: the bytes 2A
// 01 and six zeros read "12A". The last digit is written regardless, so an id of zeros gives "0"
// and not an empty text.
std::string key_id_text(const key_id& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::uint64_t v = load_le64(id.data());
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const auto digit = static_cast<unsigned>((v >> shift) & 0xF);
        if (digit != 0 || !out.empty() || shift == 0) {
            out += hex[digit];
        }
    }
    return out;
}

std::string public_key_line(const public_key& key) {
    std::array<std::uint8_t, public_blob_size> blob{};
    blob[0] = 'E';
    blob[1] = 'd';
    std::copy(key.id.begin(), key.id.end(), blob.begin() + 2);
    std::copy(key.key.begin(), key.key.end(), blob.begin() + 10);
    return base64(blob);
}

std::string public_key_file(const public_key& key) {
    return std::string(untrusted_prefix) + "minisign public key " + key_id_text(key.id) + "\n" +
           public_key_line(key) + "\n";
}

// Takes a whole key file or just the base64 line, which is how load_known_keys can hold its keys.
// Lines after the one chosen are not looked at.
result<public_key> parse_public_key(std::string_view text) {
    if (text.size() > key_file_max) {
        return fleet_error{error_code::bad_value,
                           "the public key file is larger than a key file can be"};
    }
    auto lines = lines_of(text);
    std::string_view line;
    if (lines.size() >= 2 && lines[0].starts_with(untrusted_prefix)) {
        line = lines[1];
    } else if (!lines.empty()) {
        line = lines[0];
    }
    const auto blob = unbase64(line, public_blob_size);
    if (!blob) {
        return fleet_error{error_code::bad_value, "not a minisign public key"};
    }
    if ((*blob)[0] != 'E' || (*blob)[1] != 'd') {
        return fleet_error{error_code::bad_value,
                           "the public key is of an algorithm other than Ed25519"};
    }
    public_key key;
    std::copy_n(blob->begin() + 2, 8, key.id.begin());
    std::copy_n(blob->begin() + 10, 32, key.key.begin());
    return key;
}

// Both kinds share one layout; without a password the two hash tag bytes stay zero, and the salt
// and costs are written but not used on reading.
std::string secret_key_file(const secret_key& key, const std::optional<std::string>& password,
                            scrypt_cost cost) {
    std::array<std::uint8_t, secret_blob_size> blob{};
    blob[0] = 'E';
    blob[1] = 'd';
    if (password) {
        blob[2] = 'S';
        blob[3] = 'c';
    }
    blob[4] = 'B';
    blob[5] = '2';
    randombytes_buf(blob.data() + salt_offset, 32);
    store_le64(blob.data() + ops_offset, cost.opslimit);
    store_le64(blob.data() + mem_offset, cost.memlimit);
    std::uint8_t* keynum = blob.data() + keynum_offset;
    std::copy(key.id.begin(), key.id.end(), keynum);
    std::copy(key.key.begin(), key.key.end(), keynum + 8);
    // Taken over the key before the password is applied, and stored at 8 + 64 = 72 in the key
    // part; on reading it is what shows a wrong password.
    const auto sum = key_checksum(key);
    std::copy(sum.begin(), sum.end(), keynum + 72);
    if (password) {
        apply_password({keynum, keynum_size}, *password, blob.data() + salt_offset, cost.opslimit,
                       cost.memlimit);
    }
    std::string out = std::string(untrusted_prefix) +
                      (password ? "minisign encrypted secret key" : "minisign secret key") + "\n" +
                      base64(blob) + "\n";
    sodium_memzero(blob.data(), blob.size());
    return out;
}

namespace {

// Decodes a secret key file as far as its tags, with no password needed. The two hash bytes must
// be "Sc" or both zero, so callers may judge by the first alone.
std::optional<std::vector<std::uint8_t>> secret_blob(std::string_view text) {
    if (text.size() > key_file_max) {
        return std::nullopt;
    }
    const auto lines = lines_of(text);
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
        return std::nullopt;
    }
    auto blob = unbase64(lines[1], secret_blob_size);
    if (!blob || (*blob)[0] != 'E' || (*blob)[1] != 'd' || (*blob)[4] != 'B' || (*blob)[5] != '2') {
        return std::nullopt;
    }
    const bool scrypt = (*blob)[2] == 'S' && (*blob)[3] == 'c';
    const bool plain = (*blob)[2] == 0 && (*blob)[3] == 0;
    if (!scrypt && !plain) {
        return std::nullopt;
    }
    return blob;
}

} // namespace

std::optional<bool> secret_key_encrypted(std::string_view text) {
    const auto blob = secret_blob(text);
    if (!blob) {
        return std::nullopt;
    }
    return (*blob)[2] == 'S';
}

// Works in one decoded blob: decrypts its key part in place when needed, copies the key out, then
// checks it. `password` is called only for an encrypted file whose costs are within the caps.
result<secret_key> parse_secret_key(std::string_view text,
                                    const std::function<std::optional<std::string>()>& password) {
    auto blob = secret_blob(text);
    if (!blob) {
        return fleet_error{error_code::bad_value, "not a minisign secret key"};
    }
    std::uint8_t* keynum = blob->data() + keynum_offset;
    const bool encrypted = (*blob)[2] == 'S';
    if (encrypted) {
        const std::uint64_t ops = load_le64(blob->data() + ops_offset);
        const std::uint64_t mem = load_le64(blob->data() + mem_offset);
        if (ops > opslimit_max || mem > memlimit_max) {
            return fleet_error{error_code::bad_value,
                               "the secret key file asks for a password hash beyond any key's"};
        }
        auto pw = password ? password() : std::nullopt;
        if (!pw) {
            return fleet_error{error_code::bad_value,
                               "the secret key is encrypted and no password was given"};
        }
        const bool ok =
            apply_password({keynum, keynum_size}, *pw, blob->data() + salt_offset, ops, mem);
        sodium_memzero(pw->data(), pw->size());
        if (!ok) {
            return fleet_error{error_code::bad_value,
                               "the secret key could not be decrypted (out of memory?)"};
        }
    }
    secret_key key;
    std::copy_n(keynum, 8, key.id.begin());
    std::copy_n(keynum + 8, 64, key.key.begin());
    // minisign leaves the checksum of an unencrypted key zero; any key must hold the public
    // key its seed makes.
    const auto sum = key_checksum(key);
    static const std::array<std::uint8_t, 32> zero{};
    bool whole = sodium_memcmp(sum.data(), keynum + 72, sum.size()) == 0 ||
                 (!encrypted && sodium_memcmp(zero.data(), keynum + 72, zero.size()) == 0);
    std::array<std::uint8_t, 32> derived_pk{};
    std::array<std::uint8_t, 64> derived_sk{};
    // The 64 bytes are the seed followed by the public key. Making the pair again from the first
    // 32 and comparing all 64 finds a damaged half even when the checksum is zero and says
    // nothing.
    crypto_sign_seed_keypair(derived_pk.data(), derived_sk.data(), key.key.data());
    whole = whole && sodium_memcmp(derived_sk.data(), key.key.data(), 64) == 0;
    sodium_memzero(derived_sk.data(), derived_sk.size());
    sodium_memzero(blob->data(), blob->size());
    if (!whole) {
        return fleet_error{error_code::bad_value, encrypted ? "wrong password for the secret key"
                                                            : "the secret key file is damaged"};
    }
    return key;
}

// Writes the prehashed "ED" form, so the first Ed25519 step signs a 64-byte hash whatever the
// message size.
std::string sign_message(const secret_key& key, std::span<const std::uint8_t> message,
                         std::string_view trusted_comment, std::string_view untrusted_comment) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    std::array<std::uint8_t, signature_blob_size> blob{};
    blob[0] = 'E';
    blob[1] = 'D';
    std::copy(key.id.begin(), key.id.end(), blob.begin() + 2);
    crypto_sign_detached(blob.data() + 10, nullptr, hash.data(), hash.size(), key.key.data());

    const std::string trusted = one_line(trusted_comment);
    // The second signature's input is the 64 signature bytes followed by the comment as written,
    // after one_line; signing the raw comment would make verification fail whenever one_line
    // changed it.
    std::vector<std::uint8_t> global_message(blob.begin() + 10, blob.end());
    global_message.insert(global_message.end(), trusted.begin(), trusted.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         key.key.data());
    return std::string(untrusted_prefix) + one_line(untrusted_comment) + "\n" + base64(blob) +
           "\n" + std::string(trusted_prefix) + trusted + "\n" + base64(global) + "\n";
}

// Checks the key id, the message signature and then the comment signature, and hands back the
// trusted comment only when all three hold.
result<std::string> verify_message(const public_key& key, std::span<const std::uint8_t> message,
                                   std::string_view signature_file) {
    auto parsed = parse_signature(signature_file);
    if (auto* e = error_of(parsed)) {
        return *e;
    }
    const parsed_signature& s = std::get<parsed_signature>(parsed);
    // The id is outside both signatures and serves only the clearer error; what decides is the
    // check against `key` below.
    if (s.id != key.id) {
        return fleet_error{error_code::bad_signature, "signed with key " + key_id_text(s.id) +
                                                          ", not with the key " +
                                                          key_id_text(key.id) + " it should be"};
    }
    int verdict = -1;
    if (s.prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
        verdict = crypto_sign_verify_detached(s.signature.data(), hash.data(), hash.size(),
                                              key.key.data());
    } else {
        verdict = crypto_sign_verify_detached(s.signature.data(), message.data(), message.size(),
                                              key.key.data());
    }
    if (verdict != 0) {
        return fleet_error{error_code::bad_signature, "the signature does not match the file"};
    }
    std::vector<std::uint8_t> global_message(s.signature.begin(), s.signature.end());
    global_message.insert(global_message.end(), s.trusted_comment.begin(), s.trusted_comment.end());
    if (crypto_sign_verify_detached(s.global.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0) {
        return fleet_error{error_code::bad_signature,
                           "the signature's trusted comment has been changed"};
    }
    return s.trusted_comment;
}

} // namespace qorlum::fleet
