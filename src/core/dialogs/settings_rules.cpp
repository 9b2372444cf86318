/*
 * Turns the level edit's text into a storable byte, and keeps the chosen output device the same
 * when the device list shifts. remember_output writes the device's key as one line;
 * remembered_output reads it back, and checked_output_device looks it up among output_keys. The
 * closing newline tells a whole key from a cut one, so writer and reader must agree on it.
 */
#include "dialogs/settings_rules.h"

#include "library/raw_file.h"
#include "library/staged_file.h"
#include "library/state_blocks.h"

#include <algorithm>
#include <array>

namespace qorlum {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A key is one line of a PCM name; this is far beyond any ALSA gives.
constexpr std::size_t max_key_bytes = 1024;

} // namespace

int level_number(std::string_view text) {
    // The cut comes before the blanks are skipped, so blanks and sign use up characters: "  57"
    // gives 5. It also keeps n at 999 or less, so the sum below cannot overflow.
    text = text.substr(0, std::min(text.size(), level_edit_chars));
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    int n = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        n = n * 10 + (text[at] - '0');
    }
    return negative ? -n : n;
}

level_entry read_level_edit(std::string_view text) {
    const int n = level_number(text);
    // 150 is shown as 150 and stored as 100; 300 and -1 are both shown as 255 and stored as 100.
    const auto shown = static_cast<std::uint8_t>(n >= 0 && n <= 255 ? n : 255);
    return {shown, capped_level(shown)};
}

std::vector<std::string> output_keys(const sound_devices& devices) {
    std::vector<std::string> keys;
    for (int i = 0; i < devices.output_count(); ++i) {
        keys.push_back(devices.output_key(i));
    }
    return keys;
}

std::optional<std::string> remembered_output(const std::filesystem::path& dir) {
    raw_file f = raw_file::open_read(dir / devices_file_name);
    if (!f) {
        return std::nullopt;
    }
    // One byte more than the longest key, for its newline.
    std::array<std::uint8_t, max_key_bytes + 1> bytes{};
    const std::size_t n = f.read(bytes);
    std::string key(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const std::size_t end = key.find('\n');
    if (end == std::string::npos) {
        return std::nullopt; // cut short: a file of another making
    }
    key.resize(end);
    return key;
}

bool remember_output(const std::filesystem::path& dir, const std::string& key) {
    if (key.size() > max_key_bytes || key.find('\n') != std::string::npos) {
        return false;
    }
    const std::string line = key + '\n';
    return replace_file(dir / devices_file_name,
                        per_process_name(dir / (std::string(devices_file_name) + ".tmp")),
                        {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

int checked_output_device(int stored, const std::optional<std::string>& remembered,
                          const std::vector<std::string>& keys) {
    if (stored < 0 || !remembered || remembered->empty()) {
        return stored;
    }
    // Tested before the search so that a shared key keeps the stored index: with keys a, b, b and
    // stored 2, the search alone would answer 1.
    if (stored < static_cast<int>(keys.size()) &&
        keys[static_cast<std::size_t>(stored)] == *remembered) {
        return stored;
    }
    const auto it = std::find(keys.begin(), keys.end(), *remembered);
    const auto id = static_cast<int>(it - keys.begin());
    // An id past 127 cannot be stored; the stored index then stays.
    return it == keys.end() || id > 127 ? stored : id;
}

} // namespace qorlum
