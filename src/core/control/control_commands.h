// The writing commands a running player takes from the tools, by the tool's command names:
// each checks the words as the command line is checked and makes its change through the
// session. To hand another command to the player, add its handler to the table in
// control_commands.cpp.
#pragma once

#include "control/control_service.h"

#include <string>

namespace qorlum {

using control_handler = void (*)(control_service&, const control_request&);

// The handler of `command`, nothing for a command the player does not take.
control_handler control_command(const std::string& command);

// Whether the one word left of `args` names the installation the player plays, relative to the
// client's directory; answers the error itself when not.
bool names_this_installation(control_service& s, const control_request& r,
                             const std::vector<std::string>& rest, const char* usage);

// import DIR [--pack FILE | --disk PATH ...] (control_import.cpp).
void import_request(control_service& s, const control_request& r);

// message add DIR SAMPLES [--name TEXT] (control_message.cpp). SAMPLES names a file the tool
// made in the installation directory, "msgadd." and six characters (mkstemp), holding the
// samples as raw signed 16-bit little-endian mono at 11025 per second.
inline constexpr const char* message_samples_prefix = "msgadd.";
void message_request(control_service& s, const control_request& r);

} // namespace qorlum
