// The changes a dialog, a command or the control socket makes to a programme, each written once
// with its rules (the level's cap, the device index's range), and the one order a change is
// saved in. The player's session and the tool's offline runtime both make their changes here
// and then mark the state for their own save; neither repeats a rule of its own.
#pragma once

#include "state/state_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qorlum {

struct program;
struct mes_blk;

// Each returns whether the programme changed.
bool commit_message(program& p, int index, const mes_blk& edited);
// A new user message at the clock's time: its index, or -1 when the table is full.
int add_user_message(program& p);
// (A message is deleted by delete_message, user_messages.h, which gives up its audio.)
// Stores the level, capped (state_blocks.h, capped_level); the level stored.
std::uint8_t set_on_hold_level(program& p, int level);
// Stores the output device's index (-1: none), within what the state file holds; the index.
std::int8_t set_output_device_index(program& p, int id);

// What the save of a change reached.
enum class save_outcome : std::uint8_t {
    saved,
    key_failed,   // the device key could not be written: nothing was saved
    state_failed, // the state file could not be written
};

// When the state fails after the key was written: the player keeps the new key (it saves again
// until the state holds, and a start meanwhile finds the device chosen); a command that fails
// puts the old key back, so a failed command leaves both files as they were.
enum class key_after_failed_state : std::uint8_t { kept, restored };

using state_saver = std::function<bool(program&)>;

// Saves a change: the chosen device's key first when there is one to write (`key`), then the
// state through `save`.
save_outcome save_change(program& p, const std::optional<std::string>& key, const state_saver& save,
                         key_after_failed_state after);

} // namespace qorlum
