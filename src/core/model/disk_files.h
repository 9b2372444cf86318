// Where the disks of a disk pack are read from, and the names of their files.
//
// Drive A and drive B are two directories: $QORLUM_DRIVE_A and $QORLUM_DRIVE_B, by default
// /media/floppy0 and /media/floppy1. On a disk lie "mes.dat", "mus.dat" and the audio files
// "a.aud", "b.aud", ...; the disk's name for them is only ever a file name inside the drive's
// directory, never a path of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qorlum {

inline constexpr const char* disk_messages_name = "mes.dat";
inline constexpr const char* disk_music_name = "mus.dat";

// The letters of a disk's audio files rise from 'a' by one character code per file. The run
// stops after '~': beyond it lie names no disk can hold (DEL, then the top half of the table,
// and eventually NUL).
inline constexpr char first_disk_letter = 'a';
inline constexpr char last_disk_letter = '~';

struct disk_drives {
    std::array<std::filesystem::path, 2> directory; // drive A, drive B
};

// The drives as the environment names them.
disk_drives disk_drives_from_environment();

// The directory of `source_drive` (0 drive A, 1 drive B); nothing for any other value.
std::optional<std::filesystem::path> drive_directory(const disk_drives& drives,
                                                     std::uint8_t source_drive);

// "a.aud" with its letter replaced.
std::filesystem::path disk_audio_name(char letter);

} // namespace qorlum
