/*
 * Lays a pack out over several disks and writes each as a directory disk1, disk2 and so on. The
 * layout and the check for existing targets come before the first disk is written, so either
 * refusal leaves no disk behind. A write that fails later ends the run, and the disks already
 * renamed into place stay.
 */
#include "disk_set_writer.h"

#include "import/disk_set.h"
#include "library/raw_file.h"
#include "library/staged_file.h"
#include "text/input_quote.h"

#include <system_error>

namespace qorlum::builder {

namespace {

bool write_whole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    raw_file f = raw_file::create(path);
    return f && f.write_all(bytes) && f.sync();
}

// A disk is written into a hidden directory beside its place, flushed, and renamed into it
// with its parent flushed after, so a failure or a crash leaves no half-written disk.
bool write_disk(const std::filesystem::path& target, const disk_image& disk) {
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".part";
    // Beside the target, so the rename stays within one directory: disk1 is built in .disk1.part.
    const std::filesystem::path temp = target.parent_path() / hidden;
    std::error_code ec;
    // Clears what an interrupted run may have left; create_directory reports false for a directory
    // that already exists.
    std::filesystem::remove_all(temp, ec);
    if (!std::filesystem::create_directory(temp, ec)) {
        return false;
    }
    bool ok = true;
    for (const disk_file& f : disk) {
        // After the first failure the remaining files are skipped, as ok stops the && chain.
        ok = ok && write_whole(temp / f.name, f.bytes);
    }
    // The directory is flushed before the rename, so the final name does not appear ahead of the
    // entries it should hold.
    ok = ok && sync_directory(temp) && rename_into_place(temp, target);
    if (!ok) {
        std::filesystem::remove_all(temp, ec); // nothing there once the rename was made
        return false;
    }
    return true;
}

} // namespace

std::optional<manifest_error> write_disks(const pack_contents& contents, int disks,
                                          const std::vector<std::size_t>& cuts,
                                          const std::filesystem::path& out_dir) {
    std::vector<disk_sound> sounds;
    for (const pack_sound& s : contents.sounds) {
        sounds.push_back(disk_sound_of(s));
    }
    // N disks have N - 1 cuts between them: 3 disks take 2. An empty list passes and means equal
    // shares.
    if (!cuts.empty() && cuts.size() + 1 != static_cast<std::size_t>(disks)) {
        return manifest_error{error_code::bad_disk_set, std::to_string(cuts.size()) + " cuts for " +
                                                            std::to_string(disks) + " disks"};
    }
    const auto chosen = cuts.empty() ? even_cuts(sounds, disks) : cuts;
    const auto set = lay_out_disk_set(contents.parts, sounds, plan_by_cuts(sounds, chosen));
    if (!set) {
        return manifest_error{error_code::bad_disk_set,
                              "a descriptor part over 4094 bytes or a disk of more than " +
                                  std::to_string(max_disk_audio_files) + " audio files"};
    }
    std::error_code ec;
    // The error is not looked at here: if the directory could not be made, the first write_disk
    // fails and reports its target.
    std::filesystem::create_directories(out_dir, ec);
    // All targets are checked before any is written: an existing disk3 stops the run while disk1
    // is still unwritten.
    for (std::size_t k = 0; k < set->size(); ++k) {
        if (std::filesystem::exists(out_dir / ("disk" + std::to_string(k + 1)), ec)) {
            return manifest_error{
                error_code::unwritable_file,
                quoted_input((out_dir / ("disk" + std::to_string(k + 1))).string()) + " exists"};
        }
    }
    for (std::size_t k = 0; k < set->size(); ++k) {
        const auto target = out_dir / ("disk" + std::to_string(k + 1));
        if (!write_disk(target, (*set)[k])) {
            return manifest_error{error_code::unwritable_file, quoted_input(target.string())};
        }
    }
    return std::nullopt;
}

} // namespace qorlum::builder
