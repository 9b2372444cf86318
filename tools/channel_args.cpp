/*
 * Turns the words of the channel commands into values: a go-live text into seconds since 1970, and
 * key files into minisign keys. The parsing helpers return nothing on refusal. The two key readers
 * have then reported the cause through fail, apart from a password that could not be had, while
 * parse_go_live prints nothing and leaves the message to its caller. The helpers share no state
 * beyond the size limit for key files.
 */
#include "channel_args.h"

#include "key_password.h"
#include "tool_errors.h"

#include "fleet/file_digest.h"
#include "text/command_words.h"
#include "text/time_text.h"
#include "tool_libraries.h"

#include <algorithm>
#include <chrono>

namespace qorlum::tool {

namespace {

constexpr std::size_t key_file_max = 8192;

} // namespace

std::optional<std::int64_t> parse_go_live(const std::string& text, std::int64_t now) {
    // 2^40 seconds is 1099511627776, some 34800 years after 1970; a later time is refused.
    constexpr std::int64_t latest = std::int64_t{1} << 40;
    if (text == "0") {
        return 0; // at once
    }
    // A pack goes live now or later: "-1h" names no time it could.
    const auto t = parse_time(text, now, past::refused);
    if (!t || *t < 0 || *t > latest) {
        return std::nullopt;
    }
    return t;
}

std::optional<fleet::public_key> read_public_key(const std::filesystem::path& file) {
    const auto text = fleet::read_small_file(file, key_file_max);
    if (!text) {
        fail(error_code::unreadable_file, quoted_input(file.string()) + " (a public key file)");
        return std::nullopt;
    }
    auto key = fleet::parse_public_key(*text);
    if (auto* e = fleet::error_of(key)) {
        fail(e->code, quoted_input(file.string()) + ": " + e->what);
        return std::nullopt;
    }
    return std::get<fleet::public_key>(key);
}

std::optional<fleet::secret_key>
read_secret_key(const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& password_file) {
    const auto text = fleet::read_small_file(file, key_file_max);
    if (!text) {
        fail(error_code::unreadable_file, quoted_input(file.string()) + " (a secret key file)");
        return std::nullopt;
    }
    // These two flags tell three failures apart: no password was wanted, so the parser's own error
    // is printed; one was given and the key still failed, so wrong_password; none could be had, so
    // no line is added here.
    bool asked = false;
    bool asked_failed = false;
    auto key = fleet::parse_secret_key(*text, [&]() -> std::optional<std::string> {
        auto pw = key_password(password_file, false);
        asked = true;
        asked_failed = !pw;
        return pw;
    });
    if (auto* e = fleet::error_of(key)) {
        if (asked && !asked_failed) {
            // An encrypted key whose checksum does not hold after its password: the password.
            fail(error_code::wrong_password, quoted_input(file.string()));
        } else if (!asked_failed) {
            fail(e->code, quoted_input(file.string()) + ": " + e->what);
        }
        return std::nullopt;
    }
    return std::get<fleet::secret_key>(key);
}

std::int64_t epoch_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace qorlum::tool
