#include "fleet/channel_publish.h"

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

#include <cerrno>
#include <cstring>

namespace qorlum::fleet {

namespace {

constexpr const char* pack_prefix = "pack-";
constexpr const char* pack_suffix = ".qor";
constexpr const char* lock_name = ".publish.lock";

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the pack into the channel as a staged file, flushed, then renamed to its name and the
// channel flushed.
result<bool> copy_pack(const std::filesystem::path& from, const std::filesystem::path& to) {
    raw_file in = raw_file::open_read(from);
    auto out = staged_file::create(to, per_process_name(to.string() + ".tmp"));
    if (!in || !out) {
        return fleet_error{(in ? error_code::unwritable_file : error_code::unreadable_file),
                           quoted_input((in ? to : from).string()) + " cannot be opened"};
    }
    if (!out->append_from(in, -1) || !out->commit()) {
        return fleet_error{error_code::unwritable_file,
                           quoted_input(to.string()) + " could not be written (disk full?)"};
    }
    return true;
}

// Removes the channel's packs other than the two named.
void remove_old_packs(const std::filesystem::path& dir, const std::string& keep1,
                      const std::string& keep2) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(pack_prefix) && name.ends_with(pack_suffix) && name != keep1 &&
            name != keep2 && valid_pack_name(name)) {
            remove_file(e.path());
        }
    }
}

} // namespace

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
    if (auto* e = error_of(index)) {
        return fleet_error{
            error_code::bad_value,
            quoted_input(path.string()) + ": " + e->what +
                "; mend it, or remove it and publish with a --sequence above the shops' last"};
    }
    return std::optional<channel_index>(std::get<channel_index>(index));
}

result<channel_index> publish_channel(const publish_request& req, const secret_key& key) {
    dir_lock lock(req.channel_dir, lock_name);
    if (!lock.held()) {
        return fleet_error{error_code::locked, "another publish runs in " +
                                                   quoted_input(req.channel_dir.string()) +
                                                   "; wait for it to end"};
    }
    {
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
    auto previous = published_index(req.channel_dir);
    if (auto* e = error_of(previous)) {
        return *e;
    }
    const auto& prev = std::get<std::optional<channel_index>>(previous);

    const auto digest = digest_file(req.pack);
    if (!digest) {
        return fleet_error{error_code::unreadable_file,
                           quoted_input(req.pack.string()) + " cannot be read to its end"};
    }
    channel_index index;
    index.sequence = prev ? prev->sequence + 1 : 1;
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
    index.report_url = req.report_url;

    const auto pack_path = req.channel_dir / index.pack;
    auto copied = copy_pack(req.pack, pack_path);
    if (auto* e = error_of(copied)) {
        return *e;
    }
    // The copy may have changed while it was read: the pack in the channel is what counts.
    const auto placed = digest_file(pack_path);
    if (!placed || placed->sha256 != digest->sha256) {
        remove_file(pack_path);
        return fleet_error{error_code::bad_pack,
                           quoted_input(req.pack.string()) +
                               " changed while it was copied; publish it again"};
    }
    const std::string text = index_text(index);
    const std::string trusted = "timestamp:" + std::to_string(req.now) + "\tfile:" + index_name +
                                "\tsequence:" + std::to_string(index.sequence);
    const std::string signature =
        sign_message(key, bytes_of(text), trusted, "signature of a Qor Lumora channel index");
    const auto sig_path = req.channel_dir / signature_name;
    const auto index_path = req.channel_dir / index_name;
    if (!replace_file(sig_path, per_process_name(sig_path.string() + ".tmp"),
                      bytes_of(signature)) ||
        !replace_file(index_path, per_process_name(index_path.string() + ".tmp"), bytes_of(text))) {
        return fleet_error{error_code::unwritable_file,
                           "the index of " + quoted_input(req.channel_dir.string()) +
                               " could not be written (disk full?); publish again"};
    }
    remove_old_packs(req.channel_dir, index.pack, prev ? prev->pack : std::string());
    return index;
}

} // namespace qorlum::fleet
