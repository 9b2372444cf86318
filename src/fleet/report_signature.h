// Reports a studio can believe: each installation signs its reports with a key pair of its own,
// made at subscribe ("report.key" in the installation, readable by its owner alone; the public
// key line kept in the subscription). A signed report is the report's JSON with two more
// fields, "key" (the public key line) and "signature" (a minisign signature of the report's
// canonical text: the JSON object without "signature", keys sorted, no spaces), so a field a
// later version adds is signed too and an older reader still reads the rest.
#pragma once

#include "fleet/minisign.h"
#include "fleet/shop_report.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::fleet {

inline constexpr const char* report_key_name = "report.key";

// The installation's report key: made (0600, unencrypted: the player signs unattended) when
// `dir` has none, read otherwise.
result<key_pair> installation_report_key(const std::filesystem::path& dir);
// The installation's report key when it has one; nothing (an installation subscribed before
// reports were signed) otherwise.
std::optional<secret_key> read_report_key(const std::filesystem::path& dir);

// The report's text, signed when `key` is given.
std::string signed_report_text(const shop_report& r, const std::optional<secret_key>& key);

// What a report's text says of its signature.
struct report_seal {
    bool signed_ = false; // it has a key and a signature
    bool holds = false;   // and the signature holds for that key
    std::string key;      // the key line it names
};
report_seal report_seal_of(std::string_view text);

} // namespace qorlum::fleet
