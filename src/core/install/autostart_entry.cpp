/*
 * Writes a desktop entry that starts the player, and reads such entries back to tell whose they
 * are. The text builder quotes the player's path for Exec in two layers, and the parser undoes
 * them in reverse order, so a path comes back as it went in. The state check rests on that round
 * trip: it compares the program parsed from the file with the player's path. Quoting and parsing
 * must therefore change together, or the player's own entries would be taken for foreign ones.
 */
#include "install/autostart_entry.h"

#include "library/raw_file.h"
#include "library/staged_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace qorlum {

namespace {

// An Exec argument in double quotes: inside them '"', '`', '$' and '\' take a backslash, and a
// literal '%' is doubled. The value as a whole then doubles each backslash, as every string
// value of a desktop entry does.
std::optional<std::string> exec_argument(const std::string& path) {
    // Two passes, because the argument's quoting lies inside the string value's own escaping. The
    // name a$b becomes "a\$b" in the first pass and "a\\$b" in the second; a single backslash in a
    // path ends up as four.
    std::string quoted = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        value += c;
        if (c == '\\') {
            value += '\\';
        }
    }
    return value;
}

// A string value's escapes: \s \n \t \r \\.
std::string unescape_value(std::string_view v) {
    // An unknown escape gives the character after the backslash, and a lone backslash at the end
    // is kept.
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Expects the value after unescape_value, so only the argument's own quoting is left. In quotes a
// backslash makes the next character literal, so an escaped quote does not end the argument;
// without quotes the argument runs to the first space. A blank value gives an empty program.
std::string first_argument(std::string_view exec) {
    std::size_t i = exec.find_first_not_of(' ');
    if (i == std::string_view::npos) {
        return {};
    }
    std::string arg;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                ++i;
            }
            arg += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) {
            arg += exec[i];
        }
    }
    std::string program;
    for (std::size_t k = 0; k < arg.size(); ++k) {
        program += arg[k];
        // "%%" gives one '%', so "50%%" is read as "50%"; a '%' followed by anything else stays as
        // it is.
        if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') {
            ++k;
        }
    }
    return program;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

} // namespace

std::optional<std::string> autostart_entry_text(const std::filesystem::path& player) {
    const auto exec = exec_argument(player.string());
    if (!exec) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Qor Lumora on-hold player\n"
           "Comment=Plays the on-hold programme to the telephone system\n"
           "Exec=" +
           *exec +
           "\n"
           "Icon=qorlum\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Goes line by line and returns the first Exec found while inside [Desktop Entry]. Any other group
// header switches in_entry off, so an Exec of a further action group is not mistaken for the
// entry's own. Spaces around the key and the value are dropped.
std::optional<std::string> desktop_exec_program(std::string_view text) {
    bool in_entry = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a line break leaves the text empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (in_entry && eq != std::string_view::npos && trimmed(line.substr(0, eq)) == "Exec") {
            return first_argument(unescape_value(trimmed(line.substr(eq + 1))));
        }
    }
    return std::nullopt;
}

autostart_state autostart_state_of(const std::filesystem::path& entry,
                                   const std::filesystem::path& player) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and not as
    // absent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(entry, ec))) {
        return autostart_state::absent;
    }
    raw_file f = raw_file::open_read(entry);
    const std::int64_t size = f ? f.size() : -1;
    // No desktop entry is this long; a larger file is someone else's whatever it holds.
    if (size < 0 || size > 64 * 1024) {
        return autostart_state::foreign;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (f.read(bytes) != bytes.size()) {
        return autostart_state::foreign;
    }
    const auto program = desktop_exec_program(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A file that cannot be read whole or names no program is foreign, so doubt falls on the side
    // of leaving it alone.
    if (!program) {
        return autostart_state::foreign;
    }
    // The same file under another spelling (a symbolic link on the way) is ours too.
    return *program == player.string() || std::filesystem::equivalent(*program, player, ec)
               ? autostart_state::ours
               : autostart_state::foreign;
}

// Replaces whatever stands at the entry's path without asking whose it is; autostart_state_of has
// to be consulted first.
std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                 const std::filesystem::path& player) {
    const auto text = autostart_entry_text(player);
    if (!text) {
        return "cannot start " + player.string() +
               " with the session: its path holds a control character";
    }
    std::error_code ec;
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) {
        return "cannot make " + entry.parent_path().string() + ": " + ec.message();
    }
    // Cleared so that an error number from an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    if (!replace_file(entry, per_process_name(entry), std::span(bytes, text->size()))) {
        return "cannot write " + entry.string() + ": " +
               (errno != 0 ? std::strerror(errno) : "write failed");
    }
    return std::nullopt;
}

} // namespace qorlum
