/*
 * Carries out the installation, the first start and the removal. install_files makes its checks,
 * takes the directory's lock, stages the pieces and saves the state, and only then renames the
 * pieces and writes the autostart entry; a return before the renames lets the destructors clear
 * the temporary files away. start_first_run reads its program back from that entry, so it has to
 * follow a successful installation. uninstall_files takes the same lock but collects failures and
 * carries on where install_files stops at the first one.
 */
#include "install/installer.h"

#include "import/source_folder.h"
#include "install/autostart_entry.h"
#include "install/detached_start.h"
#include "install/file_piece.h"
#include "install/pack_piece.h"
#include "install/program_files.h"
#include "install/program_tail.h"
#include "model/program.h"
#include "pack/pack_layout.h"
#include "state/state_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>
#include <variant>

namespace qorlum {

namespace {

// Leaves running empty and locked false; only a refused lock sets them, in a return of its own.
install_failure failed(std::string text) {
    return {std::move(text), std::nullopt};
}

// One piece to stage: the byte range of the installer file it comes from and the name it gets in
// the installation directory.
struct piece_plan {
    const char* name;
    std::int64_t offset;
    std::int64_t length;
    bool executable;
};

} // namespace

std::optional<install_failure> install_files(const std::filesystem::path& installer,
                                             const std::filesystem::path& source_dir,
                                             const install_places& places,
                                             const disk_drives& drives, std::string* note) {
    raw_file source = raw_file::open_read(installer);
    if (!source) {
        return failed("cannot read the installer file " + installer.string() +
                      "; run the installer from a readable copy");
    }
    const auto tail = read_program_tail(source);
    if (const tail_error* e = std::get_if<tail_error>(&tail)) {
        return failed(tail_error_text(*e) + ": " + installer.string() +
                      "; fetch the installer again");
    }
    const program_tail& t = std::get<program_tail>(tail);
    // The first run imports the pack piece: one the import would refuse makes an installation
    // without a programme, so it is checked whole before anything is written.
    if (const auto damage = pack_piece_damage(source, t)) {
        return failed("the installer is damaged (its initial pack: " + *damage +
                      "): " + installer.string() + "; fetch the installer again");
    }

    const std::filesystem::path& dir = places.directory;
    const std::filesystem::path player = dir / player_file_name;
    // Asked here although the text is not used yet: write_autostart_entry would refuse the same
    // path, but only after the pieces had been renamed into place.
    if (!autostart_entry_text(player)) {
        return failed("the installation directory " + dir.string() +
                      " holds a control character, which no autostart entry can name; set "
                      "QORLUM_DIR to another directory");
    }
    if (autostart_state_of(places.autostart, player) == autostart_state::foreign) {
        return failed(places.autostart.string() +
                      " belongs to another program; move it away and run the installer again");
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        return failed("cannot make the installation directory " + dir.string() + ": " +
                      (ec ? ec.message() : "a file of that name is in the way") +
                      "; free it or set QORLUM_DIR to another directory");
    }
    // Held in a local until the function returns, so it also covers the state file, the renames
    // and the autostart entry.
    auto lock = install_lock::acquire(dir, lock_holder::installer);
    if (const lock_refusal* r = std::get_if<lock_refusal>(&lock)) {
        return install_failure{refusal_text(dir, *r),
                               held_by_player(*r) ? std::optional(*r) : std::nullopt, true};
    }

    // Done under the lock, so that no other installer is at work on pieces in this directory.
    remove_stale_pieces(dir, installed_piece_names());
    // The order here is the order of the renames, since commit follows the order of staging. The
    // player comes last, so its new file appears only once the help, the pack and the uninstaller
    // are in place. Uninstaller and player are the same bytes, the image from offset 0, under two
    // names.
    const piece_plan plan[] = {
        {help_file_name, t.help_start, t.help_length(), false},
        {pack_file_name, t.pack_start, t.pack_length(), false},
        {uninstaller_file_name, 0, t.image_length(), true},
        {player_file_name, 0, t.image_length(), true},
    };
    staged_pieces pieces(dir);
    for (const piece_plan& piece : plan) {
        if (auto f =
                pieces.stage(source, piece.offset, piece.length, piece.name, piece.executable)) {
            return failed(f->text + "; free some space or check the directory's permissions");
        }
    }
    source.close();

    program p(dir);
    // An earlier installation's tables and settings go on; a damaged state file is kept
    // aside by the load, and its backup or the defaults go on instead.
    const state_load_report earlier = load_state_to_write(p);
    if (earlier.damaged && note != nullptr) {
        *note = earlier.message;
    }
    p.load_source = install_source(source_dir, dir, drives);
    // The installer's own choice of source replaces a folder the load dialog kept whole.
    ::unlink((dir / source_folder_file_name).c_str());
    errno = 0;
    // Saved before the commit: if this fails, the staged pieces are dropped and the program files
    // of an earlier installation keep their names and contents.
    if (!save_state(p)) {
        return failed("cannot write the state file " + (dir / state_file_name).string() + ": " +
                      (errno != 0 ? std::strerror(errno) : "write failed") +
                      "; free some space and run the installer again");
    }
    if (auto f = pieces.commit()) {
        return failed(f->text);
    }
    // An entry that is already ours is left alone, so changes made to its other lines survive a
    // reinstall.
    if (autostart_state_of(places.autostart, player) != autostart_state::ours) {
        if (auto f = write_autostart_entry(places.autostart, player)) {
            return failed(*f);
        }
    }
    return std::nullopt;
}

std::optional<std::string> start_first_run(const install_places& places) {
    raw_file entry = raw_file::open_read(places.autostart);
    const std::int64_t size = entry ? entry.size() : -1;
    // The size is tested before the cast because -1 would turn into a huge length. An unreadable
    // entry (-1) is reported as such below, while an empty one (0) passes the read and ends as
    // naming no program.
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size < 0 || entry.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()),
                                         text.size())) != text.size()) {
        return "cannot read " + places.autostart.string();
    }
    const auto program = desktop_exec_program(text);
    if (!program) {
        return places.autostart.string() + " names no program to start";
    }
    return start_detached(*program, {"install"}, places.directory);
}

uninstall_report uninstall_files(const std::filesystem::path& dir,
                                 const std::filesystem::path& autostart) {
    uninstall_report report;
    auto lock = install_lock::acquire(dir, lock_holder::installer);
    // This is the one early return; past it, each step runs even when the one before it failed.
    if (const lock_refusal* r = std::get_if<lock_refusal>(&lock)) {
        report.failures.push_back(refusal_text(dir, *r));
        report.locked = true;
        if (held_by_player(*r)) {
            report.running = *r;
        }
        return report;
    }
    // Has to come before the program files are deleted: an entry that names the player through a
    // symbolic link is recognised only while the player's file exists. ENOENT means that the entry
    // vanished in between, which is no failure.
    if (autostart_state_of(autostart, dir / player_file_name) == autostart_state::ours &&
        ::unlink(autostart.c_str()) != 0 && errno != ENOENT) {
        report.failures.push_back("cannot remove " + autostart.string() + ": " +
                                  std::strerror(errno));
    }
    for (std::string& f : delete_program_files(dir)) {
        report.failures.push_back(std::move(f));
    }
    // Assigning the other alternative destroys the held lock now and not at the end of the
    // function. It has to happen before the directory is removed, because a lock file still inside
    // would keep it from being empty.
    lock = lock_refusal{}; // lets go: the lock file goes with it
    std::error_code ec;
    // This removes the directory only when it is empty, so files of other names survive and are
    // reported through directory_kept and not as a failure. A directory that is already gone gives
    // false without an error and counts as done.
    if (!std::filesystem::remove(dir, ec) && ec) {
        if (ec == std::errc::directory_not_empty) {
            report.directory_kept = true;
        } else {
            report.failures.push_back("cannot remove " + dir.string() + ": " + ec.message());
        }
    }
    return report;
}

} // namespace qorlum
