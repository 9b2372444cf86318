/*
 * Decides what a shop does with its channel: it gets the index, checks its signature, and compares
 * its sequence, rollout and pack with the subscription, downloading and surveying the pack when a
 * new one is due. check_channel leaves the subscription untouched and returns an outcome;
 * record_check then writes that outcome into it, and the next check starts from there. An outcome
 * carries the index once its signature and channel name have passed, which is what lets
 * record_check take values from it. Downloads are named by their SHA-256, so a later check finds
 * them again.
 */
#include "fleet/channel_check.h"

#include "fleet/file_digest.h"
#include "fleet/minisign.h"
#include "fleet/utc_text.h"

#include "library/raw_file.h"
#include "library/staged_file.h"
#include "pack/byte_source.h"
#include "pack/pack_survey.h"

#include <cerrno>
#include <cstring>

namespace qorlum::fleet {

namespace {

constexpr std::size_t signature_size_max = 8192;
// remove_other_downloads cuts this prefix off by its length, 8, so the two must change together.
constexpr const char* download_prefix = "channel-";

// Refused is for an answer that was judged and not taken, failed for a step that did not get done.
// record_check drops the waiting index after a refusal that carries an index, but keeps one after
// such a failure.
check_outcome refused(std::string line) {
    return {check_state::refused, std::move(line), {}, {}, {}};
}
check_outcome failed(std::string line) {
    return {check_state::failed, std::move(line), {}, {}, {}};
}

std::string expired_line(std::int64_t expires) {
    return "the channel's index expired on " + utc_text(expires) +
           "; what plays stays and no new pack is taken until the studio refreshes it";
}

// A view into the string, which must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

// Held, waiting and unchanged count as well: the check did its work even though no new pack is
// live.
bool went_well(check_state s) {
    return s != check_state::refused && s != check_state::failed;
}

std::filesystem::path checked_pack_path(const std::filesystem::path& dir, const std::string& sha) {
    return dir / (download_prefix + sha + ".qor");
}

std::filesystem::path partial_pack_path(const std::filesystem::path& dir, const std::string& sha) {
    return dir / (download_prefix + sha + ".part");
}

void remove_other_downloads(const std::filesystem::path& dir, const std::string& keep_sha) {
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(download_prefix) ||
            !(name.ends_with(".qor") || name.ends_with(".part"))) {
            continue;
        }
        // What lies between the prefix and the first dot must be a digest, so other files in the
        // directory stay even when they begin and end alike.
        const std::string sha = name.substr(8, name.find('.') - 8);
        if (valid_sha256(sha) && sha != keep_sha) {
            remove_file(e.path());
        }
    }
}

namespace {

struct index_got {
    std::string text; // the index, its signature checked
    validators seen;
};

// The channel's index as the check takes it, or the outcome that ends the check here. A 304
// stands for the index last taken: the waiting one when a pack waits, else the applied one.
// `held_only` takes the waiting index without asking the server (its signature held when it
// came).
// With a Date in the answer, `offset` is the server's clock minus `shop_now`, and `now` (the
// time judged by) is the server's time by it; a time the user gave is neither corrected nor
// measured against.
std::variant<index_got, check_outcome> signed_index(http_session& http, const subscription& sub,
                                                    const public_key& key, std::int64_t shop_now,
                                                    std::int64_t& now,
                                                    std::optional<std::int64_t>& offset,
                                                    bool held_only, bool now_is_given) {
    const validators stored{sub.index_etag, sub.index_last_modified};
    // The stored text is not verified again: record_check may since have replaced the key that
    // signed it with the next one.
    if (held_only && !sub.waiting_index.empty()) {
        return index_got{sub.waiting_index, stored};
    }
    const std::string index_url = sub.url + index_name;
    auto index_got_r = http.get(index_url, index_size_max, &stored);
    if (auto* e = error_of(index_got_r)) {
        return failed(e->what);
    }
    const http_response& index_r = std::get<http_response>(index_got_r);
    if (index_r.date && !now_is_given) {
        // The offset is measured from the shop's raw clock, not from the corrected time; otherwise
        // each check would measure what is left after the last correction. A shop clock at 1000
        // and a Date of 1300 give 300.
        offset = *index_r.date - shop_now;
        now = server_time(shop_now, *offset);
    }
    // The waiting index goes through all of check_channel's tests again, so its expiry and go-live
    // time are judged by the present time.
    if (index_r.status == 304 && !sub.waiting_index.empty()) {
        return index_got{sub.waiting_index, stored};
    }
    // A 304 brings no index to read the expiry from, so the stored one is used. Without this, a
    // server answering 304 for ever would hide that the index has run out.
    if (index_r.status == 304 && sub.index_expires != 0 && now >= sub.index_expires) {
        return refused(expired_line(sub.index_expires));
    }
    if (index_r.status == 304) {
        return check_outcome{check_state::unchanged,
                             "the channel is unchanged; sequence " +
                                 std::to_string(sub.applied_sequence) + " is live",
                             {},
                             {},
                             stored};
    }
    if (index_r.status != 200) {
        return failed(index_url + ": the server answered " + std::to_string(index_r.status));
    }
    const std::string signature_url = sub.url + signature_name;
    auto sig_got = http.get(signature_url, signature_size_max);
    if (auto* e = error_of(sig_got)) {
        return failed(e->what);
    }
    const http_response& sig_r = std::get<http_response>(sig_got);
    if (sig_r.status != 200) {
        return refused(signature_url + ": the server answered " + std::to_string(sig_r.status) +
                       "; an index without its signature is not taken");
    }
    // The signature covers the exact bytes received, so it is checked before anything is parsed.
    // It does not cover the pack itself, which is tied to it through the size and SHA-256 in the
    // index.
    auto verified = verify_message(key, bytes_of(index_r.body), sig_r.body);
    if (auto* e = error_of(verified)) {
        return refused(index_url + ": " + e->what + "; the pack was not fetched");
    }
    return index_got{index_r.body, index_r.seen};
}

} // namespace

check_outcome check_channel(http_session& http, const subscription& sub,
                            const std::filesystem::path& dir, std::uint64_t pack_limit,
                            std::int64_t now, bool held_only, bool now_is_given) {
    const auto key = parse_public_key(sub.public_key);
    if (auto* e = error_of(key)) {
        return refused("the subscription's key: " + e->what + "; subscribe again");
    }
    const std::string index_url = sub.url + index_name;
    std::optional<std::int64_t> offset;
    const std::int64_t shop_now = now;
    // Until an answer brings a Date, the offset of an earlier check corrects the shop's clock;
    // signed_index may then replace now through its reference.
    if (!now_is_given) {
        now = server_time(shop_now, sub.clock_offset);
    }
    auto got_index = signed_index(http, sub, std::get<public_key>(key), shop_now, now, offset,
                                  held_only, now_is_given);
    // The check can end here without an index, but a measured offset is still handed on for
    // record_check to store.
    if (auto* ended = std::get_if<check_outcome>(&got_index)) {
        ended->clock_offset = offset;
        return std::move(*ended);
    }
    const index_got& got_text = std::get<index_got>(got_index);
    auto parsed = parse_index(got_text.text);
    if (auto* e = error_of(parsed)) {
        return refused(e->what);
    }
    const channel_index& got = std::get<channel_index>(parsed);
    // A subscription without a channel takes a named one, and record_check then binds it to that
    // name. The refusal carries no index, so neither the key nor the waiting index of the
    // subscription changes.
    if (got.channel != sub.channel && !(sub.channel.empty() && !got.channel.empty())) {
        // Signed by the studio, but for another of its channels (or, unnamed, by an older
        // publisher): taken here it would put another shop's programme live.
        return refused(index_url + ": the index of " +
                       (got.channel.empty() ? std::string("a channel without a name")
                                            : "the channel \"" + got.channel + "\"") +
                       ", not of \"" + sub.channel + "\" this shop follows; it is not taken");
    }
    check_outcome out;
    out.clock_offset = offset;
    out.index = got;
    out.seen = got_text.seen;
    const channel_index& index = *out.index;
    const std::string seq = std::to_string(index.sequence);
    if (index.expires != 0 && now >= index.expires) {
        // What plays stays; a server (or a stale cache, or a man in the middle) that serves
        // only this index cannot hold the shop on it unseen.
        out.state = check_state::refused;
        out.line = expired_line(index.expires);
        return out;
    }
    // With 7 applied, 6 is refused, 7 is current and 8 goes on to the tests below.
    if (index.sequence < sub.applied_sequence) {
        out.state = check_state::refused;
        out.line = "channel.json has sequence " + seq + ", below the applied " +
                   std::to_string(sub.applied_sequence) +
                   ": an old channel served again; it is not taken";
        return out;
    }
    if (index.sequence == sub.applied_sequence) {
        remove_other_downloads(dir, {});
        out.state = check_state::current;
        out.line = "sequence " + seq + " is live";
        return out;
    }
    if (!sub.applied_pack.empty() && index.sha256 == sub.applied_pack) {
        // The pack that plays, signed again (a refresh): nothing to fetch or import.
        remove_other_downloads(dir, {});
        // The state makes record_check raise the applied sequence although nothing was imported.
        // If 7 plays and 8 names the same SHA-256, 8 is now the applied one.
        out.state = check_state::applied;
        out.line = "sequence " + seq + " is live (the same pack, signed again)";
        return out;
    }
    // This comes after the same-pack test, so a refresh of what plays is not held back by its
    // rollout. A pack fetched earlier is withdrawn here when a newer index leaves this shop out:
    // its file goes, and record_check clears the waiting index.
    if (!in_rollout(index, sub.player_id)) {
        remove_other_downloads(dir, {});
        out.state = check_state::held;
        out.line = "sequence " + seq +
                   (index.halted ? std::string(" was halted")
                                 : " rolls out to " + std::to_string(index.rollout) +
                                       "% of the shops, this one not yet") +
                   "; sequence " + std::to_string(sub.applied_sequence) + " stays live";
        return out;
    }
    // Tested before any download; a size equal to the limit passes. The pack is not marked as
    // refused, so a higher limit can take it later.
    if (index.size > pack_limit) {
        out.state = check_state::refused;
        out.line = "the pack of sequence " + seq + " has " + std::to_string(index.size) +
                   " bytes, over the limit of " + std::to_string(pack_limit);
        return out;
    }
    // The mark is the digest and not the sequence, so a corrected pack under a new SHA-256 is
    // fetched.
    if (index.sha256 == sub.refused_pack) {
        out.state = check_state::refused;
        out.pack_refused = true;
        out.line = "the pack of sequence " + seq + " was found damaged before; it is " +
                   "not fetched again";
        return out;
    }
    const auto checked = checked_pack_path(dir, index.sha256);
    const auto partial = partial_pack_path(dir, index.sha256);
    remove_other_downloads(dir, index.sha256);
    // A finished file is hashed again at each check that gets this far. When it matches, no
    // download is needed, which is how a waiting pack becomes ready without being fetched twice.
    const auto have = digest_file(checked);
    if (!have || have->sha256 != index.sha256 || have->size != index.size) {
        remove_file(checked);
        auto staged = staged_file::resume(checked, partial);
        if (!staged) {
            out.state = check_state::failed;
            out.line = partial.string() + " cannot be written: " + std::strerror(errno);
            return out;
        }
        auto got = http.download(sub.url + index.pack, *staged, index.size);
        // No discard here, unlike the mismatch below: the partial file is left for a later check
        // to resume.
        if (auto* e = error_of(got)) {
            out.state = check_state::failed;
            out.line = e->what;
            return out;
        }
        // The whole partial file is hashed, since a resumed one also holds bytes from earlier
        // runs. Doing it before commit keeps a wrong download from getting the final name. A
        // mismatch does not mark the pack as refused, so the next check may fetch it again.
        const auto digest = digest_file(partial);
        if (!digest || digest->sha256 != index.sha256 || digest->size != index.size) {
            staged->discard();
            out.state = check_state::refused;
            out.line = "the pack of sequence " + seq + " does not have the SHA-256 channel.json " +
                       "names; the download was removed";
            return out;
        }
        if (!staged->commit()) {
            staged->discard();
            out.state = check_state::failed;
            out.line = checked.string() + " could not be written: " + std::strerror(errno);
            return out;
        }
    }
    {
        opened_source opened = open_file_source(checked);
        const pack_survey s = opened.source ? survey_pack(*opened.source) : pack_survey{};
        // The bytes already match the signed digest, so problems found here are in the pack as
        // published and another download would bring the same ones. That is why pack_refused is
        // set.
        if (!opened.source || !s.problems.empty()) {
            remove_file(checked);
            out.state = check_state::refused;
            out.pack_refused = true;
            out.line = "the pack of sequence " + seq + " would be refused by the import: " +
                       (s.problems.empty() ? std::string("it cannot be read") : s.problems.front());
            return out;
        }
    }
    out.pack_file = checked;
    // With a go-live time of 1000, the pack waits at 999 and is ready at 1000.
    if (index.go_live > now) {
        out.state = check_state::waiting;
        out.line = "the pack of sequence " + seq + " waits for its go-live time, " +
                   utc_text(index.go_live);
    } else {
        out.state = check_state::ready;
        out.line = "the pack of sequence " + seq + " is ready";
    }
    return out;
}

void record_check(subscription& sub, const check_outcome& outcome, std::int64_t now) {
    sub.last_check = now;
    sub.last_result = outcome.line;
    if (outcome.clock_offset) {
        sub.clock_offset = *outcome.clock_offset;
    }
    if (outcome.index) {
        sub.report_url = outcome.index->report_url;
    }
    // A refused or failed check keeps the old key, even when its index names a next one.
    if (outcome.index && !outcome.index->next_key.empty() && went_well(outcome.state)) {
        // The studio's key rotation, signed by the key the shop had: only the next key from now.
        sub.public_key = outcome.index->next_key;
    }
    if (outcome.index && sub.channel.empty()) {
        sub.channel = outcome.index->channel; // the first signed index with a name binds it
    }
    if (outcome.state == check_state::applied) {
        sub.applied_sequence = outcome.index->sequence;
    }
    // Current also stores the digest, so that a later index naming the same pack can be
    // recognised. Ready changes neither field, since the pack has not been imported yet.
    if (outcome.state == check_state::applied || outcome.state == check_state::current) {
        sub.applied_pack = outcome.index->sha256;
    }
    if (outcome.pack_refused && outcome.index) {
        sub.refused_pack = outcome.index->sha256;
    }
    // A failure with an index counts as waiting: its validators are stored below, so the next
    // answer may be a 304, and without the kept index that would read as unchanged and the
    // download would not be tried again.
    const bool waits = outcome.index && (outcome.state == check_state::waiting ||
                                         outcome.state == check_state::ready ||
                                         outcome.state == check_state::failed);
    if (waits) {
        sub.waiting_index = index_text(*outcome.index);
    } else if (outcome.index) {
        // An outcome without an index, such as a failed request or an unchanged channel, leaves
        // the waiting one in place.
        sub.waiting_index.clear();
    }
    // A refused index does not get its validators stored. Otherwise the next check could be
    // answered with a 304 and report an unchanged channel instead of the refusal. The expiry goes
    // with them because a later 304 is judged by it.
    if (outcome.state == check_state::applied || outcome.state == check_state::current ||
        outcome.state == check_state::held || waits) {
        sub.index_etag = outcome.seen.etag;
        sub.index_last_modified = outcome.seen.last_modified;
        sub.index_expires = outcome.index->expires;
    }
    if (went_well(outcome.state)) {
        sub.last_error.clear();
        sub.failures = 0;
    } else {
        sub.last_error = outcome.line;
        // The count of failures in a row stops at 1000, and one check that went well sets it back
        // to 0.
        sub.failures = std::min(sub.failures + 1, 1000);
    }
}

} // namespace qorlum::fleet
