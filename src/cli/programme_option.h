// `--programme NAME` (`-P NAME`, `-PNAME`, `--programme=NAME`): a programme of the system
// service, the installation /var/lib/qorlum/NAME (the directory QORLUM_PROGRAMMES names, when
// set), given instead of DIR to any command whose first word is DIR. The name is one path
// component of letters, digits, '.', '_' and '-' that starts with a letter or digit, so it
// never reaches outside that directory.
#pragma once

#include "control/command_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum::cli {

inline constexpr std::string_view default_programmes_dir = "/var/lib/qorlum";

// The directory the programmes live in.
std::filesystem::path programmes_dir();

// Whether NAME may name a programme.
bool valid_programme_name(std::string_view name);

// The words after the command's name with a programme option turned into the DIR it names, in
// the place the row's verb takes DIR; the words unchanged when none is given. The refusal's
// line (a bad name, a second one, a command that takes no DIR) otherwise.
struct programme_words {
    std::vector<std::string> words;
    std::optional<std::string> refusal;
};
programme_words expand_programme(const command_row& row, std::vector<std::string> words);

} // namespace qorlum::cli
