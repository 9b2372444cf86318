// Disk import tests: a program in its own temporary installation directory, a drive A
// directory into which the test "inserts" disks, and packs of generated sounds.
#pragma once

#include "import/disk_set.h"
#include "model/program.h"
#include "pack_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace qorlum::test {

// Sounds with the wander of real audio (so the stream needs a few bits per sample) and the
// given lengths in samples. Ids are 1000, 1001, ...
std::vector<pack_sound> wandering_sounds(std::mt19937& rng,
                                         const std::vector<std::size_t>& lengths);

// A descriptor awaiting the sounds: the first `messages` as messages, the rest as background
// music (at most 8).
descriptor awaiting(const std::vector<pack_sound>& sounds, std::size_t messages);

std::vector<disk_sound> disk_sounds(const std::vector<pack_sound>& sounds);

class disk_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh program in an empty installation directory, as after a new installation.
    void restart();
    // The files of the installation directory whose names end in `suffix`.
    std::vector<std::string> files_ending(const std::string& suffix) const;

    // Replaces whatever drive A holds with the disk's files.
    void insert(const disk_image& disk);
    // A load from drive A as the load dialog runs it: begin_import, then steps until the import
    // has finished. The result of begin_import.
    bool load();
    // Inserts and loads each disk in turn.
    void load_all(const std::vector<disk_image>& disks, const std::vector<std::size_t>& order);

    // The audio file of the first entry with the sound's identity, or nothing when that entry
    // has no audio (or no entry has the sound).
    std::optional<std::vector<std::int8_t>> stored(const pack_sound& sound) const;
    // Every sound given is stored, sample for sample.
    void expect_stored(const std::vector<pack_sound>& sounds) const;
    bool exists(const std::filesystem::path& name) const {
        return std::filesystem::exists(p->file(name));
    }

    std::unique_ptr<temp_dir> root;
    std::filesystem::path install, drive;
    std::int32_t now = 1'700'000'000;
    std::unique_ptr<program> p;
};

} // namespace qorlum::test
