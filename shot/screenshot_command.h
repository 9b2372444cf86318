// qorlum-shot's one command: the arguments after the program name, the exit status back.
#pragma once

#include <string>
#include <vector>

namespace qorlum::shot {

int screenshot_command(const std::vector<std::string>& args);

} // namespace qorlum::shot
