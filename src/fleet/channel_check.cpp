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
constexpr const char* download_prefix = "channel-";

check_outcome refused(std::string line) {
    return {check_state::refused, std::move(line), {}, {}, {}};
}
check_outcome failed(std::string line) {
    return {check_state::failed, std::move(line), {}, {}, {}};
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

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
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(download_prefix) ||
            !(name.ends_with(".qor") || name.ends_with(".part"))) {
            continue;
        }
        const std::string sha = name.substr(8, name.find('.') - 8);
        if (valid_sha256(sha) && sha != keep_sha) {
            remove_file(e.path());
        }
    }
}

check_outcome check_channel(http_session& http, const subscription& sub,
                            const std::filesystem::path& dir, std::uint64_t pack_limit,
                            std::int64_t now) {
    const auto key = parse_public_key(sub.public_key);
    if (auto* e = error_of(key)) {
        return refused("the subscription's key: " + e->what + "; subscribe again");
    }
    const std::string index_url = sub.url + index_name;
    const validators stored{sub.index_etag, sub.index_last_modified};
    auto index_got = http.get(index_url, index_size_max, &stored);
    if (auto* e = error_of(index_got)) {
        return failed(e->what);
    }
    const http_response& index_r = std::get<http_response>(index_got);
    if (index_r.status == 304) {
        return {check_state::unchanged,
                "the channel is unchanged; sequence " + std::to_string(sub.applied_sequence) +
                    " is live",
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
    auto verified = verify_message(std::get<public_key>(key), bytes_of(index_r.body), sig_r.body);
    if (auto* e = error_of(verified)) {
        return refused(index_url + ": " + e->what + "; the pack was not fetched");
    }
    auto parsed = parse_index(index_r.body);
    if (auto* e = error_of(parsed)) {
        return refused(e->what);
    }
    check_outcome out;
    out.index = std::get<channel_index>(parsed);
    out.seen = index_r.seen;
    const channel_index& index = *out.index;
    const std::string seq = std::to_string(index.sequence);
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
    if (index.size > pack_limit) {
        out.state = check_state::refused;
        out.line = "the pack of sequence " + seq + " has " + std::to_string(index.size) +
                   " bytes, over the limit of " + std::to_string(pack_limit);
        return out;
    }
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
        if (auto* e = error_of(got)) {
            out.state = check_state::failed;
            out.line = e->what;
            return out;
        }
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
    if (outcome.index) {
        sub.report_url = outcome.index->report_url;
    }
    if (outcome.state == check_state::applied) {
        sub.applied_sequence = outcome.index->sequence;
    }
    if (outcome.pack_refused && outcome.index) {
        sub.refused_pack = outcome.index->sha256;
    }
    if (outcome.state == check_state::applied || outcome.state == check_state::current) {
        sub.index_etag = outcome.seen.etag;
        sub.index_last_modified = outcome.seen.last_modified;
    }
    if (went_well(outcome.state)) {
        sub.last_error.clear();
        sub.failures = 0;
    } else {
        sub.last_error = outcome.line;
        sub.failures = std::min(sub.failures + 1, 1000);
    }
}

} // namespace qorlum::fleet
