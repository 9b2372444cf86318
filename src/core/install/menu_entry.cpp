/*
 * Puts the player's menu entry and icon in place and takes them away again. The entry's text is
 * derived from the autostart entry's, so both share one quoting of the player's path. That also
 * lets autostart_state_of judge ownership here, before anything is written or removed. Failures
 * come back as text for the caller to show.
 */
#include "install/menu_entry.h"

#include "install/autostart_entry.h"
#include "library/staged_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace qorlum {

namespace {

std::optional<std::string> write_whole(const std::filesystem::path& file,
                                       std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        return "cannot make " + file.parent_path().string() + ": " + ec.message();
    }
    errno = 0;
    if (!replace_file(file, per_process_name(file), bytes)) {
        return "cannot write " + file.string() + ": " +
               (errno != 0 ? std::strerror(errno) : "write failed");
    }
    return std::nullopt;
}

std::optional<std::string> remove_entry(const std::filesystem::path& file) {
    // A file that is already gone counts as removed.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return "cannot remove " + file.string() + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

} // namespace

menu_places menu_places_under(const std::filesystem::path& data_home) {
    return {data_home / "applications" / menu_entry_file_name,
            data_home / "icons/hicolor/scalable/apps" / icon_file_name};
}

std::optional<std::string> menu_entry_text(const std::filesystem::path& player) {
    auto text = autostart_entry_text(player);
    if (!text) {
        return std::nullopt;
    }
    // The autostart entry's keys but the start-up one, and where the menu shows it.
    const std::string autostart_key = "X-GNOME-Autostart-enabled=true\n";
    // The match needs the whole line with its line break, spelled as autostart_entry_text writes
    // it; if the two differ, the line stays in the menu entry.
    if (const auto at = text->find(autostart_key); at != std::string::npos) {
        text->erase(at, autostart_key.size());
    }
    *text += "Categories=AudioVideo;Audio;Player;\n";
    return text;
}

std::optional<std::string> install_menu_entry(const menu_places& places,
                                              const std::filesystem::path& player,
                                              std::span<const std::uint8_t> icon_svg) {
    if (places.entry.empty() ||
        autostart_state_of(places.entry, player) == autostart_state::foreign) {
        return std::nullopt; // no place for it, or another program's entry of that name
    }
    const auto text = menu_entry_text(player);
    if (!text) {
        return "cannot name " + player.string() +
               " in a menu entry: its path holds a control "
               "character";
    }
    // The icon goes first, so a failure there leaves the entry unwritten. Without icon data the
    // entry is still written.
    if (!icon_svg.empty()) {
        if (auto f = write_whole(places.icon, icon_svg)) {
            return f;
        }
    }
    return write_whole(
        places.entry, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

std::vector<std::string> remove_menu_entry(const menu_places& places,
                                           const std::filesystem::path& player) {
    std::vector<std::string> failures;
    // Ownership is settled once, before the loop, since the entry that proves it is the first file
    // removed.
    if (places.entry.empty() || autostart_state_of(places.entry, player) != autostart_state::ours) {
        return failures;
    }
    for (const auto& file : {places.entry, places.icon}) {
        // A failure is noted and the loop goes on, so an entry that cannot be removed does not
        // keep the icon.
        if (auto f = remove_entry(file)) {
            failures.push_back(std::move(*f));
        }
    }
    return failures;
}

} // namespace qorlum
