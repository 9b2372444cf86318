// The password of a studio's secret key: from the first line of a file (--password-file, for
// scripts), or asked on the terminal with the echo off. Never from the command line, where
// every user of the machine could read it in the process list.
#pragma once
#include "tool_libraries.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::tool {

// The first line of `file`, or what the terminal gave (twice alike when `confirm`); nothing
// when neither is there, with the reason printed.
std::optional<std::string> key_password(const std::optional<std::filesystem::path>& file,
                                        bool confirm);

} // namespace qorlum::tool
