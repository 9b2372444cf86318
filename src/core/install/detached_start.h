// Starting a program detached from the one that starts it: in a session of its own (setsid),
// so closing the installer's terminal does not end it, with its input from /dev/null and the
// caller's output streams. The argument vector is passed as it is: no shell reads it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

// Starts `program` with `args` in `dir`; the failure as one line, if it could not be started.
std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& args,
                                          const std::filesystem::path& dir);

} // namespace qorlum
