/*
 * Decides whether a player's report is signed by the key on record for it, and keeps those records
 * in a JSON file. A caller loads the list, passes it by reference through report_distrust for each
 * report, and saves it when a key was added, since report_distrust changes only the map in memory.
 * Keys stay text lines throughout and are compared as strings.
 */
#include "fleet/fleet_keys.h"

#include "digest/sha256.h"
#include "fleet/file_digest.h"
#include "fleet/minisign.h"
#include "fleet/report_signature.h"

#include "library/staged_file.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace qorlum::fleet {

namespace {

constexpr std::size_t keys_file_max = std::size_t{64} << 20;

// Between 1 and 64 lower-case hex digits, so "3fa9" passes while "3FA9" and an empty id do not.
bool player_id_like(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

std::string report_distrust(known_keys& keys, const std::string& player_id, std::string_view text,
                            bool& added) {
    const report_seal seal = report_seal_of(text);
    if (!seal.signed_) {
        return "not signed";
    }
    if (!seal.holds) {
        return "its signature does not hold";
    }
    // Reached only with a signature that holds, so a report without one cannot enrol a key.
    // `added` is set but never cleared here, which lets one flag serve a whole run of reports.
    const auto known = keys.find(player_id);
    if (known == keys.end()) {
        keys[player_id] = seal.key;
        added = true;
        return {};
    }
    if (known->second != seal.key) {
        return "signed by another key than this shop's";
    }
    return {};
}

std::optional<std::filesystem::path> default_keys_file(const std::filesystem::path& report_dir) {
    std::filesystem::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        return std::nullopt;
    }
    std::error_code ec;
    // Resolved first, so that two spellings of one directory, such as shops and ./shops, hash to
    // the same file name.
    const std::string where = std::filesystem::weakly_canonical(report_dir, ec).string();
    const auto sum =
        sha256_of_bytes({reinterpret_cast<const std::uint8_t*>(where.data()), where.size()});
    return base / "qorlum" / ("fleet-keys-" + hex_of(sum).substr(0, 16) + ".json");
}

result<known_keys> load_known_keys(const std::filesystem::path& file) {
    auto text = read_if_present(file, keys_file_max);
    if (auto* e = error_of(text)) {
        return *e;
    }
    known_keys keys;
    const auto& got = std::get<std::optional<std::string>>(text);
    if (!got) {
        return keys;
    }
    // With exceptions off, text that is not JSON parses to a discarded value, which is_object()
    // refuses along with the wrong shapes.
    const auto j = nlohmann::json::parse(*got, nullptr, false);
    if (!j.is_object() || !j.contains("keys") || !j["keys"].is_object()) {
        return fleet_error{error_code::bad_channel,
                           file.string() + " is not a list of report keys"};
    }
    // One bad entry refuses the whole list, rather than dropping a player whose next signed report
    // would then enrol a new key.
    for (const auto& [id, key] : j["keys"].items()) {
        if (!player_id_like(id) || !key.is_string() ||
            error_of(parse_public_key(key.get<std::string>()))) {
            return fleet_error{error_code::bad_channel, file.string() + ": the entry " +
                                                            id.substr(0, 40) +
                                                            " is not a player id and its key"};
        }
        keys[id] = key.get<std::string>();
    }
    return keys;
}

bool save_known_keys(const std::filesystem::path& file, const known_keys& keys) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    nlohmann::ordered_json j;
    j["format"] = 1;
    j["keys"] = nlohmann::ordered_json::object();
    for (const auto& [id, key] : keys) {
        j["keys"][id] = key;
    }
    const std::string text = j.dump(2) + "\n";
    auto staged = staged_file::create(file, per_process_name(file), 0600);
    return staged &&
           staged->append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
           staged->commit();
}

} // namespace qorlum::fleet
