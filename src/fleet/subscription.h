// "subscription.json" beside the state file: which channel an installation follows, the key its
// index must be signed with, how often to check, and what the checks found. Written as the
// state file is: a temporary file, flushed, renamed over the old one, the directory flushed.
//
// The applied sequence lives here, not in the state file: the state file's layout is the
// player's own and read by every tool, and the sequence belongs to the channel. The two are
// saved one after the other (the import saves the state, then the check saves this file); a
// stop between them leaves the old sequence, so the next check imports the same pack again,
// which changes nothing a whole-pack import has not already changed.
#pragma once

#include "fleet/fleet_error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::fleet {

inline constexpr const char* subscription_name = "subscription.json";
inline constexpr std::int64_t interval_min = 10;
inline constexpr std::int64_t interval_max = 7 * 24 * 3600;

struct subscription {
    std::string url;        // the channel's base, ending in '/'
    std::string public_key; // the key line of the studio's public key
    // The channel's name its index must carry; empty until known (a subscribe without
    // --channel, an older subscription): the first signed index that names one sets it.
    std::string channel;
    std::int64_t every = 15 * 60;  // seconds between checks
    std::optional<std::string> ca; // a CA file to verify TLS by, instead of the system's
    std::string player_id;         // 32 hex digits, random, made at subscribe
    std::string name;              // the shop's label its reports carry (--name), or empty

    // What the checks found.
    std::uint64_t applied_sequence = 0;
    std::string applied_pack; // SHA-256 of the pack of the applied sequence, when known
    std::string index_etag;   // validators of the index last applied
    std::string index_last_modified;
    std::int64_t index_expires = 0;        // of the index last applied: a 304 says it still holds
    std::string waiting_index;             // the index of a pack that waits (or failed to import)
    std::optional<std::string> report_url; // from the last index whose signature held
    std::int64_t last_check = 0;
    std::int64_t clock_offset = 0; // the server's clock minus the shop's, at the last check
    std::string last_result;       // one line
    std::string last_error;        // empty when the last check went well
    int failures = 0;              // failed checks in a row
    std::string refused_pack; // SHA-256 of a pack whose bytes the import refuses: not fetched again

    friend bool operator==(const subscription&, const subscription&) = default;
};

// The channel's base URL from what the user gave: a directory URL or the URL of its
// channel.json; nothing when it is no http:// or https:// address.
std::optional<std::string> channel_base(std::string_view url);

// "15m", "1h", "1d", "900s" or "900" as seconds (text/time_text.h), within interval_min and
// interval_max.
std::optional<std::int64_t> parse_interval(std::string_view text);

// A new random player id.
std::string new_player_id();

std::string subscription_text(const subscription& s);
result<subscription> parse_subscription(std::string_view text);

// A subscription made over `was`: the same shop (its player id), and for the same channel (its
// key) what the checks found, the applied sequence above all, wherever the channel now lives;
// the index's validators only at the same address. Another channel's subscription starts
// afresh only when `reset` says so (the error otherwise, once a sequence was applied), as does
// any with `reset`. The channel is its key and, once known on both sides, its name.
result<subscription> resubscribe(const subscription& was, subscription now, bool reset);

// The installation's subscription; nothing when it has none.
result<std::optional<subscription>> load_subscription(const std::filesystem::path& dir);
bool save_subscription(const std::filesystem::path& dir, const subscription& s);
bool remove_subscription(const std::filesystem::path& dir);

} // namespace qorlum::fleet
