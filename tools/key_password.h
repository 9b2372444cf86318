// The password of a studio's secret key (or of the web console): from the first line of a file
// (--password-file, for scripts), or asked on the terminal with the echo off. Never from the
// command line, where every user of the machine could read it in the process list.
#pragma once
#include "tool_libraries.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::tool {

// A new key's password has at least this many characters when typed; a password file's is
// taken as the user wrote it (a script's, often made by a generator), with a warning when
// shorter.
inline constexpr std::size_t password_min = 12;

// The first line of `file`, or what the terminal gave (twice alike and at least password_min
// characters when `confirm`, the password of a key being made); nothing when neither is there,
// with the reason printed. A password file other users may read is taken with a warning. `of`
// names what the password opens.
std::optional<std::string> key_password(const std::optional<std::filesystem::path>& file,
                                        bool confirm, std::string_view of = "the secret key");

} // namespace qorlum::tool
