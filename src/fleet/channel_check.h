// One check of a subscribed channel, in two halves so a running player can keep its sound on
// its own thread: `check_channel` does the network and the disk work (the index and its
// signature, the download and its checks) and returns what it found as a value, with nothing
// of the installation changed but its own download files; the caller then imports a pack
// that is ready (in its own loop, or through the import command), sets the outcome's state to
// what the import did, and `record_check` writes the outcome into the subscription.
//
// A check refuses, and leaves the programme as it was: a missing or bad signature, an index
// signed by a key other than the subscribed one, an index of another channel than the
// subscription's, an index past its expiry (a 304 is judged by the expiry of the index it
// stands for), a sequence below the applied one (an old channel served again), a pack larger than
// the limit, a download whose size or SHA-256 is not what the index says, a pack the import would
// refuse. The index's validators are kept only once its pack is live or waits (the waiting
// index is kept in the subscription, so a 304 stands for it and the checks while a pack waits
// are conditional), so a refusal is found again on the next check instead of hidden by a 304. A
// pack the survey of the import refuses is remembered by its hash and not downloaded again.
//
// An index that names the studio's next key (a rotation), signed by the subscribed key and
// taken, makes the next key the subscription's: indexes signed by the old one are refused
// from then on, a rotation replayed among them too.
//
// A new sequence of the pack already applied (a refresh, a rollback to it) is recorded as
// applied at once. A sequence whose staged rollout does not name this shop, or that was
// halted, is held back: nothing is fetched and what plays stays; its validators are kept, so
// the next checks cost a 304 until the studio widens it.
//
// The download goes to "channel-<sha256>.part" in the installation directory and, once its
// hash holds, is renamed to "channel-<sha256>.qor", where it waits for its go-live time.
#pragma once

#include "fleet/channel_index.h"
#include "fleet/http_session.h"
#include "fleet/subscription.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorlum::fleet {

inline constexpr std::uint64_t default_pack_limit = std::uint64_t{2} << 30;

enum class check_state {
    unchanged, // the index answered 304
    current,   // the index names the sequence already applied
    held,      // a new sequence not (yet) for this shop: a staged rollout or a halted one
    waiting,   // a new pack is downloaded and checked; its go-live time is ahead
    ready,     // a new pack is downloaded and checked and may go live now
    applied,   // set by the caller once the import of a ready pack applied it
    refused,   // the channel's content is not to be trusted or not to be imported
    failed,    // the transfer failed; the next check tries again
};

struct check_outcome {
    check_state state = check_state::failed;
    std::string line;                              // what happened, one line
    std::optional<channel_index> index;            // when its signature held
    std::filesystem::path pack_file;               // waiting or ready: the checked pack
    validators seen;                               // the index's validators
    bool pack_refused = false;                     // the pack's own bytes would not be imported
    std::optional<std::int64_t> clock_offset = {}; // server minus shop, from the index's Date
};

bool went_well(check_state s);

// The network half. `now` is the shop's clock; the index's Date corrects it (the subscription's
// last offset when no Date comes), and go-live and expiry are judged on that server time.
// `held_only` (at a pack's go-live time) takes the index of the pack that waits without asking the
// server. `now_is_given` (a time the user gave) judges by `now` as it is, and measures no
// offset.
check_outcome check_channel(http_session& http, const subscription& sub,
                            const std::filesystem::path& dir, std::uint64_t pack_limit,
                            std::int64_t now, bool held_only = false, bool now_is_given = false);

// The outcome written into the subscription (after the caller's import, for a ready pack).
void record_check(subscription& sub, const check_outcome& outcome, std::int64_t now);

// The name of a checked pack and of its partial download in `dir`.
std::filesystem::path checked_pack_path(const std::filesystem::path& dir, const std::string& sha);
std::filesystem::path partial_pack_path(const std::filesystem::path& dir, const std::string& sha);

// Removes the downloads of packs other than `keep_sha` (every one when it is empty).
void remove_other_downloads(const std::filesystem::path& dir, const std::string& keep_sha);

} // namespace qorlum::fleet
