/*
 * Signs reports with the installation's own key and checks such signatures when reports are read.
 * Both sides go through canonical, so the layout of the JSON does not matter, only its content.
 * The public key travels inside the report: a seal that holds shows that the text fits the key it
 * names, and whether that key belongs to the shop is left to the caller.
 */
#include "fleet/report_signature.h"

#include "fleet/file_digest.h"

#include "library/staged_file.h"

#include <nlohmann/json.hpp>

namespace qorlum::fleet {

namespace {

constexpr std::size_t key_file_max = 4096;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The 64 bytes of an Ed25519 secret key end in the 32 bytes of its public key, so nothing has to
// be computed.
public_key public_of(const secret_key& s) {
    public_key p;
    p.id = s.id;
    std::copy(s.key.begin() + 32, s.key.end(), p.key.begin());
    return p;
}

// The text the signature is made over: the object without its signature, keys sorted.
std::string canonical(nlohmann::json j) {
    // j is a copy, so the caller keeps its signature. Before signing there is none to erase, which
    // does no harm.
    j.erase("signature");
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::optional<secret_key> read_report_key(const std::filesystem::path& dir) {
    const auto text = read_small_file(dir / report_key_name, key_file_max);
    if (!text) {
        return std::nullopt;
    }
    // The callback never supplies a password. A key that does not parse is reported like a missing
    // one.
    auto key = parse_secret_key(*text, [] { return std::optional<std::string>(); });
    if (error_of(key)) {
        return std::nullopt;
    }
    return std::get<secret_key>(key);
}

result<key_pair> installation_report_key(const std::filesystem::path& dir) {
    if (auto held = read_report_key(dir)) {
        return key_pair{public_of(*held), *held};
    }
    const auto path = dir / report_key_name;
    std::error_code ec;
    // read_report_key gives nothing for a missing file and for a bad one alike; this tells them
    // apart, so a file already there is not replaced. symlink_status also sees a link whose target
    // is gone.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        return fleet_error{error_code::unreadable_file,
                           path.string() +
                               " is not a secret key; move it away and subscribe again"};
    }
    const key_pair kp = generate_key_pair();
    const std::string text = secret_key_file(kp.secret, std::nullopt, interactive_cost());
    // The file is committed only after the whole text is appended, and never over a key that
    // appeared in the meantime.
    auto staged = staged_file::create(path, per_process_name(path), 0600);
    if (!staged || !staged->append(bytes_of(text)) ||
        !staged->commit(staged_file::replacing::never)) {
        return fleet_error{error_code::unwritable_file, path.string() + " could not be written"};
    }
    return kp;
}

std::string signed_report_text(const shop_report& r, const std::optional<secret_key>& key) {
    if (!key) {
        return report_text(r);
    }
    nlohmann::json j = nlohmann::json::parse(report_text(r));
    // The key goes in before the signature is made, so it is signed too.
    j["key"] = public_key_line(public_of(*key));
    j["signature"] = sign_message(*key, bytes_of(canonical(j)), "report of " + r.player_id,
                                  "signature of a Qor Lumora shop report");
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

report_seal report_seal_of(std::string_view text) {
    report_seal seal;
    // Without exceptions, malformed text gives a discarded value, which is no object and ends as
    // an empty seal.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("key") || !j["key"].is_string() || !j.contains("signature") ||
        !j["signature"].is_string()) {
        return seal;
    }
    seal.signed_ = true;
    seal.key = j["key"].get<std::string>();
    const auto key = parse_public_key(seal.key);
    if (error_of(key)) {
        return seal;
    }
    seal.holds = !error_of(verify_message(std::get<public_key>(key), bytes_of(canonical(j)),
                                          j["signature"].get<std::string>()));
    return seal;
}

} // namespace qorlum::fleet
