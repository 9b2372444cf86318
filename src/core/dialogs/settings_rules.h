// The rules of the two settings, shared by the settings dialog and `qorlum-tool settings`: how
// the level edit's text becomes the on-hold level, and which output device a stored index
// stands for once the device list has changed.
//
// The stored `output_device` is an index into the device list, and the list is rebuilt at every
// start: a card plugged in before a start can shift every entry after it, so that the stored
// index names another device. Beside the state file, "qorlum.devices" keeps the key of the
// device the index was meant for (the back end's steady name for it, ALSA's PCM name); at start a
// disagreeing index gives way to the index that key has now. The file is written whole or not at
// all (temporary file, fsync, rename, directory fsync), so a crash leaves the old key or the new
// one.
#pragma once

#include "platform/sound_device.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum {

// The level edit holds at most this many characters.
inline constexpr std::size_t level_edit_chars = 3;

// The number in the first 3 characters of `text`, read as the C library's atoi reads: leading
// blanks, one optional sign, then digits up to the first other character; no digits give 0.
// The result lies in -99..999.
int level_number(std::string_view text);

// What the level edit's text gives once the edit has lost the focus.
struct level_entry {
    std::uint8_t shown; // written back into the edit: the number, or 255 for one out of 0..255
    std::uint8_t level; // stored and heard: `shown`, but at most 100
};
// A negative number counts as too loud, as a byte of 128 or more would, so it gives 255 too.
level_entry read_level_edit(std::string_view text);

inline constexpr const char* devices_file_name = "qorlum.devices";

// The key of every output device, row i being device id i.
std::vector<std::string> output_keys(const sound_devices& devices);

// The key the stored index was meant for (empty: none was chosen); nothing when the file is
// missing or unreadable.
std::optional<std::string> remembered_output(const std::filesystem::path& dir);
// Keeps `key` (empty: no device) as the one meant; false when it could not be written, and
// then the file that was there stays as it was.
bool remember_output(const std::filesystem::path& dir, const std::string& key);

// The output device id to play on: `stored`, unless the device it names is not the remembered
// one and the remembered one is in the list, at another id (the first such one). A stored none
// (negative), nothing or none remembered, or a remembered device that is gone leave `stored`.
int checked_output_device(int stored, const std::optional<std::string>& remembered,
                          const std::vector<std::string>& keys);

} // namespace qorlum
