// Argument helpers of the channel commands (channel, subscribe, fetch, fleet): go-live times
// and the files of the studio's keys.
#pragma once

#include "fleet/minisign.h"
#include "tool_libraries.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum::tool {

// A go-live time: seconds since 1970, or "+N" with s, m, h or d after it, from `now`; 0 is
// "at once".
std::optional<std::int64_t> parse_go_live(const std::string& text, std::int64_t now);

// The public key in a key file, or the error line printed and nothing.
std::optional<fleet::public_key> read_public_key(const std::filesystem::path& file);

// The secret key in a key file, asking its password when it has one; or the error line printed.
std::optional<fleet::secret_key>
read_secret_key(const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& password_file);

std::int64_t epoch_now();

} // namespace qorlum::tool
