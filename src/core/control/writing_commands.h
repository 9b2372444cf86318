// The handlers of the writing commands (and the readers that share their rows), one file each;
// their rows are in writing_commands.cpp. Each runs in a command_runtime on words the table
// has checked.
#pragma once

#include "control/command_runtime.h"
#include "control/command_table.h"

#include <span>

namespace qorlum {

// The core's rows: edit, settings, import, message, rotation.
std::span<const command_row* const> writing_commands();

void edit_handler(command_runtime& rt, const command_args& a);
void settings_handler(command_runtime& rt, const command_args& a);
void import_handler(command_runtime& rt, const command_args& a);
// Before the lock is taken or the words are sent: with neither --pack nor --disk, a pack must be
// there to import (nothing is locked, loaded to write or saved otherwise).
std::optional<command_answer> import_prepare(command_args& a);
void message_add_handler(command_runtime& rt, const command_args& a);
void message_list_handler(command_runtime& rt, const command_args& a);
void message_delete_handler(command_runtime& rt, const command_args& a);
void rotation_handler(command_runtime& rt, const command_args& a);

// A device by its list index, its key (the PCM name) or its product name; -1 when none.
int device_id(const sound_devices& devices, const std::string& given);

// message add's samples as a client passes them to a running player: an open file (a memfd)
// of raw signed 16-bit little-endian mono at 11025 per second. The audio file's name stays
// among the words, for the answer's text.

} // namespace qorlum
