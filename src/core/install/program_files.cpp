/*
 * Names the files the system owns in an installation directory and deletes by those names, so the
 * directory itself stays. Temporaries go first, then the listed names, then the as-run log's
 * folder. A failed deletion adds a line to the result and the work goes on, so one stuck file does
 * not keep the rest.
 */
#include "install/program_files.h"

#include "asrun/asrun_file.h"
#include "dialogs/settings_rules.h"
#include "import/source_folder.h"
#include "install/file_piece.h"
#include "library/audio_store.h"
#include "library/install_lock.h"
#include "library/staged_file.h"
#include "model/parked_work.h"
#include "pack/pack_layout.h"
#include "state/own_messages_file.h"
#include "state/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qorlum {

namespace {

constexpr const char* recording_file_name = "rec.tmp";
// The recording of a message add a running player takes from the tool.
constexpr const char* control_recording_file_name = "ctlrec.tmp";

} // namespace

std::vector<std::string> installed_piece_names() {
    return {help_file_name, pack_file_name, uninstaller_file_name, player_file_name};
}

// delete_program_files works from this list: a new kind of file with a fixed name must be added
// here or it is left behind. It now gives 4 pieces, 8 single files, 200 audio files and 4 import
// files, 216 names.
std::vector<std::string> program_file_names() {
    std::vector<std::string> names = installed_piece_names();
    names.insert(names.end(), {state_file_name, state_backup_name, own_messages_file_name,
                               lock_file_name, devices_file_name, source_folder_file_name,
                               recording_file_name, control_recording_file_name});
    for (int slot = 0; slot < slot_count; ++slot) {
        names.push_back(audio_file_name(slot));
    }
    for (int record = 0; record < 4; ++record) {
        names.push_back(tmp_piece_file_name(record));
    }
    return names;
}

std::vector<std::string> delete_program_files(const std::filesystem::path& dir) {
    remove_stale_temporaries(dir, state_temp_name);
    remove_stale_temporaries(dir, own_messages_temp_name);
    remove_stale_temporaries(dir, source_folder_file_name);
    remove_stale_pieces(dir, installed_piece_names());
    std::vector<std::string> names = program_file_names();
    // Added only here, since program_file_names does not hold this name.
    names.push_back(state_damaged_name);
    std::vector<std::string> failures;
    for (const std::string& name : names) {
        const std::filesystem::path path = dir / name;
        // ENOENT is the usual case, not a failure: with 3 sounds stored, 197 of the audio names
        // have no file.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            failures.push_back("cannot delete " + path.string() + ": " + std::strerror(errno));
        }
    }
    // The as-run log's month files, then its folder; anything else put there stays, and so
    // does the folder then.
    const std::filesystem::path plays = plays_folder(dir);
    // With `ec` given, opening a missing folder does not throw but yields the end iterator, and
    // the loop is skipped.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(plays, ec)) {
        const std::string name = entry.path().filename().string();
        if (is_month_file_name(name) && ::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
            failures.push_back("cannot delete " + entry.path().string() + ": " +
                               std::strerror(errno));
        }
    }
    // rmdir takes only an empty directory. ENOTEMPTY means that a foreign file stays or that a
    // month file's failure is already listed, so it adds no line.
    if (::rmdir(plays.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY) {
        failures.push_back("cannot delete " + plays.string() + ": " + std::strerror(errno));
    }
    return failures;
}

} // namespace qorlum
