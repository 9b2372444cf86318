/*
 * Carries out every change to a channel directory: publish, refresh, rollout, halt, rollback and
 * key rotation. Each public function hands a lambda to under_lock, which takes the channel's lock,
 * reads the index on disk and checks the signing key before the change runs. A publish builds a
 * fresh index around a newly copied pack, a refresh edits a copy of the current index, and the
 * others pass sign_again a small edit of their own. All of them end in place_index, so a refusal
 * before it leaves the old index in place.
 */
#include "fleet/channel_publish.h"

#include "fleet/channel_history.h"
#include "fleet/dir_lock.h"
#include "fleet/file_digest.h"

#include "library/staged_file.h"
#include "pack/byte_source.h"
#include "pack/pack_error.h"
#include "pack/pack_survey.h"
#include "text/input_quote.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace qorlum::fleet {

namespace {

// publish_over builds pack names from these two and remove_old_packs recognises packs by them:
// change one and packs already in a channel are no longer cleaned up.
constexpr const char* pack_prefix = "pack-";
constexpr const char* pack_suffix = ".qor";
// Every change locks this one name, which is what makes a publish and, say, a halt exclude each
// other.
constexpr const char* lock_name = ".publish.lock";

// A view only: the string must outlive the span and stay unchanged while it is used.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the pack into the channel as a staged file, flushed, then renamed to its name and the
// channel flushed.
result<bool> copy_pack(const std::filesystem::path& from, const std::filesystem::path& to) {
    raw_file in = raw_file::open_read(from);
    auto out = staged_file::create(to, per_process_name(to.string() + ".tmp"));
    // Both files are tried before either is judged; if both fail, the message names the source,
    // since `in` is looked at first.
    if (!in || !out) {
        return fleet_error{(in ? error_code::unwritable_file : error_code::unreadable_file),
                           quoted_input((in ? to : from).string()) + " cannot be opened"};
    }
    // The commit runs only after the whole pack was appended, so a copy cut short never gets the
    // pack's final name.
    if (!out->append_from(in, -1) || !out->commit()) {
        return fleet_error{error_code::unwritable_file,
                           quoted_input(to.string()) + " could not be written (disk full?)"};
    }
    return true;
}

// Removes the channel's packs but the current one, the previous one and the packs of the
// last lines of its history, three different packs in all.
void remove_old_packs(const std::filesystem::path& dir, const std::string& current,
                      const std::string& previous) {
    // A set, so equal names count once: republishing the live pack starts with one entry and
    // leaves room for two from the history. With history A, B, C and a publish of C over B, the
    // set starts as B and C, and the walk back from the newest line adds A and stops.
    std::set<std::string> keep{current, previous};
    const auto history = read_history(dir);
    for (auto e = history.rbegin(); e != history.rend() && keep.size() < 3; ++e) {
        keep.insert(e->pack);
    }
    // A directory that cannot be opened gives an empty loop rather than an error: the new index is
    // already in place by now, and a missed cleanup must not turn that publish into a failure.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // All four conditions must hold before a file is deleted, so the index, its signature, the
        // history and files with other names in the directory are left alone.
        if (name.starts_with(pack_prefix) && name.ends_with(pack_suffix) && !keep.contains(name) &&
            valid_pack_name(name)) {
            remove_file(e.path());
        }
    }
}

// The expiry of an index going live at `go_live`, published `now`.
std::int64_t expiry(const publish_request& req, std::int64_t go_live) {
    // Validity counts from the later of the two times. With now 1000 and valid 500, a go-live of
    // 2000 expires at 2500, while a go-live of 0 or 800 expires at 1500.
    return std::max(go_live, req.now) + req.valid;
}

// The index and its signature, each flushed and renamed into place.
result<bool> place_index(const std::filesystem::path& dir, const channel_index& index,
                         const secret_key& key, std::int64_t now, const char* action) {
    // The text is made once, and the same bytes are signed and written; rendering it a second time
    // for the file would risk a signature over something else.
    const std::string text = index_text(index);
    // This line travels inside the signature file and ties it to a time, a file name and a
    // sequence, so a signature can be matched to its index by eye.
    const std::string trusted = "timestamp:" + std::to_string(now) + "\tfile:" + index_name +
                                "\tsequence:" + std::to_string(index.sequence);
    const std::string signature =
        sign_message(key, bytes_of(text), trusted, "signature of a Qor Lumora channel index");
    const auto sig_path = dir / signature_name;
    const auto index_path = dir / index_name;
    if (!replace_file(sig_path, per_process_name(sig_path.string() + ".tmp"),
                      bytes_of(signature)) ||
        !replace_file(index_path, per_process_name(index_path.string() + ".tmp"), bytes_of(text))) {
        return fleet_error{error_code::unwritable_file,
                           "the index of " + quoted_input(dir.string()) +
                               " could not be written (disk full?); publish again"};
    }
    // The history comes last, so a line is added only for an index that was put in place. A
    // failure here is still returned as an error although the new index already stands, so callers
    // cannot take an error to mean that nothing changed.
    if (!append_history(dir, history_of(index, action, now, key_id_text(key.id)))) {
        return fleet_error{error_code::unwritable_file,
                           "the index of " + quoted_input(dir.string()) + " is in place, but " +
                               history_name + " could not be written (disk full?)"};
    }
    return true;
}

// The channel's name for this publish, or the refusal.
result<std::string> channel_name(const publish_request& req,
                                 const std::optional<channel_index>& prev) {
    const std::string had = prev ? prev->channel : std::string();
    // The request's name wins, then the name the index already has, then the directory's own. An
    // index of format 1 has no name, so it is treated here like a new channel and gets one.
    std::string name = req.channel.value_or(
        had.empty()
            ? std::filesystem::absolute(req.channel_dir).lexically_normal().filename().string()
            : had);
    if (name.empty()) { // a directory given as "x/": its name is the parent's last part
        name = std::filesystem::absolute(req.channel_dir)
                   .lexically_normal()
                   .parent_path()
                   .filename()
                   .string();
    }
    if (!valid_channel_name(name)) {
        return fleet_error{error_code::bad_value,
                           "the channel's name " + quoted_input(name) +
                               " is not of letters, digits, '.', '-' and '_' (64 at most); give "
                               "--channel NAME"};
    }
    // Checked only when the channel already had a name; an explicit request for that same name
    // passes.
    if (!had.empty() && name != had) {
        return fleet_error{
            error_code::bad_value,
            "the channel is named " + quoted_input(had) + ", not " + quoted_input(name) +
                ": a channel's name never changes, since its shops take only theirs"};
    }
    return name;
}

} // namespace

// Three outcomes: an error when the file cannot be read or parsed, an empty optional when there is
// no index, or the index itself. Callers must keep the first two apart, since an empty optional
// starts a new channel at sequence 1.
result<std::optional<channel_index>> published_index(const std::filesystem::path& channel_dir) {
    const auto path = channel_dir / index_name;
    auto text = read_if_present(path, index_size_max);
    if (auto* e = error_of(text)) {
        return *e;
    }
    if (!std::get<std::optional<std::string>>(text)) {
        return std::optional<channel_index>();
    }
    auto index = parse_index(*std::get<std::optional<std::string>>(text));
    // A damaged index is refused rather than taken as absent: starting again at 1 would give shops
    // that applied, say, sequence 40 an index they do not take.
    if (auto* e = error_of(index)) {
        return fleet_error{
            error_code::bad_value,
            quoted_input(path.string()) + ": " + e->what +
                "; mend it, or remove it and publish with a --sequence above the shops' last"};
    }
    return std::optional<channel_index>(std::get<channel_index>(index));
}

namespace {

// A publish of `req` over the channel's index `prev`, under the channel's lock.
result<channel_index> publish_over(const publish_request& req, const secret_key& key,
                                   const std::optional<channel_index>& prev) {
    {
        // The survey has a scope of its own, so the opened source is released before the pack is
        // read again for its digest and its copy.
        opened_source opened = open_file_source(req.pack);
        if (!opened.source) {
            return fleet_error{error_code::bad_pack,
                               quoted_input(req.pack.string()) + ": " +
                                   std::string(pack_error_text(pack_error_of(opened.failure)))};
        }
        const pack_survey s = survey_pack(*opened.source);
        if (!s.problems.empty()) {
            return fleet_error{error_code::bad_pack,
                               quoted_input(req.pack.string()) +
                                   " would be refused by the import: " + s.problems.front() +
                                   "; qorlum-tool pack inspect shows the rest"};
        }
    }
    // Settled before the digest and the copy, so a bad name is refused without reading a large
    // pack through or leaving one in the channel.
    auto name = channel_name(req, prev);
    if (auto* e = error_of(name)) {
        return *e;
    }

    // Taken before the copy because the pack's name in the channel is made from this hash; it is
    // also what the finished copy is compared with.
    const auto digest = digest_file(req.pack);
    if (!digest) {
        return fleet_error{error_code::unreadable_file,
                           quoted_input(req.pack.string()) + " cannot be read to its end"};
    }
    // Starts from defaults, not from the previous index: a halt and a named next key end with a
    // new publish, and a report URL is lost unless the request gives it again.
    channel_index index;
    index.channel = std::get<std::string>(name);
    index.sequence = prev ? prev->sequence + 1 : 1;
    // At this point index.sequence is the lowest one allowed. With 7 in the channel it is 8, so a
    // request for 8 or 20 is taken and one for 7 is refused as not above 7; in a new channel 0 is
    // refused.
    if (req.sequence) {
        if (*req.sequence < index.sequence || *req.sequence > (std::uint64_t{1} << 53)) {
            return fleet_error{error_code::bad_value, "--sequence " +
                                                          std::to_string(*req.sequence) +
                                                          " is not above the channel's " +
                                                          std::to_string(index.sequence - 1)};
        }
        index.sequence = *req.sequence;
    }
    index.pack = std::string(pack_prefix) + digest->sha256 + pack_suffix;
    index.size = digest->size;
    index.sha256 = digest->sha256;
    index.go_live = req.go_live;
    index.published = req.now;
    index.expires = expiry(req, req.go_live);
    index.report_url = req.report_url;
    index.rollout = req.rollout;

    const auto pack_path = req.channel_dir / index.pack;
    auto copied = copy_pack(req.pack, pack_path);
    if (auto* e = error_of(copied)) {
        return *e;
    }
    // The copy may have changed while it was read: the pack in the channel is what counts.
    const auto placed = digest_file(pack_path);
    // On a mismatch the copy is removed, because its name would carry a hash its bytes do not
    // have. The index has not been touched yet, so the channel still offers its previous pack.
    if (!placed || placed->sha256 != digest->sha256) {
        remove_file(pack_path);
        return fleet_error{error_code::bad_pack,
                           quoted_input(req.pack.string()) +
                               " changed while it was copied; publish it again"};
    }
    // Only now that the pack is complete under its final name may an index name it; the other way
    // round, a shop could read an index whose pack is not there yet.
    if (auto written = place_index(req.channel_dir, index, key, req.now, "publish");
        error_of(written)) {
        return *error_of(written);
    }
    // Runs last, since until the new index stands the old packs may still be needed. place_index
    // has by then added this publish to the history that the cleanup reads.
    remove_old_packs(req.channel_dir, index.pack, prev ? prev->pack : std::string());
    return index;
}

// The channel's current index, or the refusal of a channel that has none.
result<channel_index> current_of(const publish_request& req,
                                 const std::optional<channel_index>& prev) {
    // Every change but a publish needs an index to start from; passing this check also tells the
    // caller that `prev` may be dereferenced.
    if (!prev) {
        return fleet_error{error_code::unreadable_file,
                           quoted_input(req.channel_dir.string()) +
                               " holds no channel.json; publish a pack to it first"};
    }
    return *prev;
}

// A refresh of `req` over the channel's index `prev`, under the channel's lock.
result<channel_index> refresh_over(const publish_request& req, const secret_key& key,
                                   const std::optional<channel_index>& prev) {
    if (const auto current = current_of(req, prev); error_of(current)) {
        return *error_of(current);
    }
    // The pack must still be what the index names: a refresh vouches for it again.
    const auto digest = digest_file(req.channel_dir / prev->pack);
    if (!digest || digest->sha256 != prev->sha256 || digest->size != prev->size) {
        return fleet_error{error_code::bad_pack,
                           quoted_input((req.channel_dir / prev->pack).string()) +
                               " is not the pack channel.json names; publish the pack again"};
    }
    // A name in the request that differs from the channel's is refused here as well, and an index
    // that had none gets its name as it is raised to the current format.
    auto name = channel_name(req, prev);
    if (auto* e = error_of(name)) {
        return *e;
    }
    // The copy keeps the pack, its size and hash, the go-live time, the rollout share and the
    // halted flag: refreshing a halted rollout leaves it halted.
    channel_index index = *prev;
    // under_lock has already made sure that `key` is the key named here, so the rotation is
    // complete and the new index names none.
    index.next_key.clear();
    index.format = channel_format;
    index.channel = std::get<std::string>(name);
    index.sequence = prev->sequence + 1;
    index.published = req.now;
    // Uses the channel's own go-live time, not the request's: a pack still waiting keeps its full
    // validity after going live, and one already live gets it from now.
    index.expires = expiry(req, prev->go_live);
    if (req.report_url) {
        index.report_url = req.report_url;
    }
    if (auto written = place_index(req.channel_dir, index, key, req.now, "refresh");
        error_of(written)) {
        return *error_of(written);
    }
    return index;
}

// The current sequence signed again for `action`, once `edit` changed it (or refused).
template <class Edit>
result<channel_index> sign_again(const publish_request& req, const secret_key& key,
                                 const std::optional<channel_index>& prev, const char* action,
                                 const Edit& edit) {
    auto current = current_of(req, prev);
    if (auto* e = error_of(current)) {
        return *e;
    }
    channel_index index = std::get<channel_index>(current);
    // Must come before the edit: a rotation sets this field in its edit, and clearing it
    // afterwards would wipe the new key.
    index.next_key.clear(); // named by a rotation's own index alone
    // The edit works on a copy, so a refusal leaves the channel as it was. Whatever the edit does
    // not set, such as the sequence, the expiry and the go-live time, stays as in the current
    // index.
    if (std::optional<fleet_error> refused = edit(index)) {
        return *refused;
    }
    index.format = channel_format;
    index.published = req.now;
    if (auto written = place_index(req.channel_dir, index, key, req.now, action);
        error_of(written)) {
        return *error_of(written);
    }
    return index;
}

result<channel_index> widen_over(const publish_request& req, const secret_key& key,
                                 const std::optional<channel_index>& prev) {
    return sign_again(
        req, key, prev, "rollout", [&](channel_index& index) -> std::optional<fleet_error> {
            // An equal share passes, which is how a halted rollout resumes without widening: one
            // halted at 25 can be signed again at 25 or 50, but not at 10.
            if (req.rollout < index.rollout) {
                return fleet_error{error_code::bad_value,
                                   "sequence " + std::to_string(index.sequence) + " rolls out to " +
                                       std::to_string(index.rollout) +
                                       "% already; a rollout only widens (the shops that took it "
                                       "keep it): halt it, or roll back"};
            }
            index.rollout = req.rollout;
            index.halted = false;
            return std::nullopt;
        });
}

result<channel_index> halt_over(const publish_request& req, const secret_key& key,
                                const std::optional<channel_index>& prev) {
    return sign_again(req, key, prev, "halt", [](channel_index& index) {
        // The share and the sequence stay, so a later widen_over can resume from the same point.
        index.halted = true;
        return std::optional<fleet_error>();
    });
}

result<channel_index> rollback_over(const publish_request& req, const secret_key& key,
                                    const std::optional<channel_index>& prev) {
    return sign_again(
        req, key, prev, "rollback", [&](channel_index& index) -> std::optional<fleet_error> {
            const auto history = read_history(req.channel_dir);
            // Newest line first, so the most recent usable pack wins. With A, B, C in the history
            // and C live, B is chosen, or A if B's file is gone. Lines a refresh or a halt wrote
            // for the live pack carry its hash and are passed over too.
            for (auto e = history.rbegin(); e != history.rend(); ++e) {
                const auto digest = digest_file(req.channel_dir / e->pack);
                if (e->sha256 == index.sha256 || !digest || digest->sha256 != e->sha256 ||
                    digest->size != e->size) {
                    continue; // the pack live now, or one removed or changed
                }
                // Shops take only a sequence above the one they applied, so the older pack has to
                // come back under a higher number: from 9 the rollback becomes 10.
                index.sequence += 1;
                index.pack = e->pack;
                index.sha256 = e->sha256;
                index.size = e->size;
                // The schedule and the share belonged to the pack being left. The earlier one goes
                // live at once, for all shops, with its validity counted from now.
                index.go_live = 0;
                index.expires = expiry(req, 0);
                index.rollout = 100;
                index.halted = false;
                return std::nullopt;
            }
            return fleet_error{error_code::unreadable_file,
                               quoted_input(req.channel_dir.string()) +
                                   " holds no earlier pack in its history.jsonl to roll back to"};
        });
}

// `change` over the channel's index as it is, one publish at a time.
template <class Change>
result<channel_index> under_lock(const publish_request& req, const secret_key& key,
                                 const Change& change) {
    // Taken before the index is read and held until `change` returns. Were the index read first,
    // two publishes could both see sequence 7 and both write 8.
    dir_lock lock(req.channel_dir, lock_name);
    if (!lock.held()) {
        return fleet_error{error_code::locked, "another publish runs in " +
                                                   quoted_input(req.channel_dir.string()) +
                                                   "; wait for it to end"};
    }
    auto previous = published_index(req.channel_dir);
    if (auto* e = error_of(previous)) {
        return *e;
    }
    const auto& prev = std::get<std::optional<channel_index>>(previous);
    // After a rotation the change must be signed by the key the index names, compared by key id. A
    // next key that does not parse matches no key, so it is refused as well.
    if (prev && !prev->next_key.empty()) {
        const auto next = parse_public_key(prev->next_key);
        if (error_of(next) || std::get<public_key>(next).id != key.id) {
            return fleet_error{error_code::bad_signature,
                               "the channel was rotated to the key " +
                                   (error_of(next) ? std::string("it names")
                                                   : key_id_text(std::get<public_key>(next).id)) +
                                   "; sign with that key from now on"};
        }
    }
    return change(prev);
}

} // namespace

result<channel_index> publish_channel(const publish_request& req, const secret_key& key) {
    return under_lock(req, key, [&](const auto& prev) { return publish_over(req, key, prev); });
}

result<channel_index> refresh_channel(const publish_request& req, const secret_key& key) {
    return under_lock(req, key, [&](const auto& prev) { return refresh_over(req, key, prev); });
}

result<channel_index> widen_channel(const publish_request& req, const secret_key& key) {
    return under_lock(req, key, [&](const auto& prev) { return widen_over(req, key, prev); });
}

result<channel_index> halt_channel(const publish_request& req, const secret_key& key) {
    return under_lock(req, key, [&](const auto& prev) { return halt_over(req, key, prev); });
}

result<channel_index> rollback_channel(const publish_request& req, const secret_key& key) {
    return under_lock(req, key, [&](const auto& prev) { return rollback_over(req, key, prev); });
}

result<channel_index> rotate_channel(const publish_request& req, const secret_key& key,
                                     const std::string& next_key) {
    return under_lock(req, key, [&](const auto& prev) {
        return sign_again(req, key, prev, "rotate", [&](channel_index& index) {
            // Moves to a new sequence, still signed by the old key: from 7, the rotation is 8, and
            // the change after it must come with the next key to pass under_lock. Pack, share and
            // go-live time stay, and the validity starts afresh.
            index.sequence += 1;
            index.next_key = next_key;
            index.expires = expiry(req, index.go_live);
            return std::optional<fleet_error>();
        });
    });
}

} // namespace qorlum::fleet
