/*
 * Stores lists of message identities as a checksummed byte image and, on load, picks the list that
 * belongs to the loaded state. A read goes from read_file through decode_own_messages to list_for,
 * which matches on the fingerprint of the state's bytes; a write reads the old file first, so one
 * earlier list can be carried over, then encodes and replaces. One hash, state_fingerprint, serves
 * both as the key of a list and as the checksum of the file.
 */
#include "state/own_messages_file.h"

#include "library/bytes.h"
#include "library/raw_file.h"
#include "library/staged_file.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace qorlum {

namespace {

constexpr std::uint8_t magic[4] = {'Q', 'L', 'O', 'M'};
constexpr std::uint8_t version = 1;
constexpr std::size_t max_lists = 2;
// These sizes must change together with encode_own_messages and read_list. Two full lists take 6 +
// 2 * (11 + 127 * 10) + 8 = 2576 bytes.
constexpr std::size_t head_size = 4 + 1 + 1;
constexpr std::size_t list_head_size = 8 + 1 + 2;
constexpr std::size_t identity_size = 4 + 4 + 2;
constexpr std::size_t tail_size = 8;
// A message table holds at most 127 records.
constexpr std::size_t max_file_size =
    head_size + max_lists * (list_head_size + 127 * identity_size) + tail_size;

void put_u64(byte_writer& out, std::uint64_t v) {
    out.u32(static_cast<std::uint32_t>(v));
    out.u32(static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t get_u64(byte_reader& in) {
    // The low half is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const std::uint64_t low = in.u32();
    return low | (static_cast<std::uint64_t>(in.u32()) << 32);
}

std::optional<own_messages_list> read_list(byte_reader& in) {
    own_messages_list list;
    list.state = get_u64(in);
    const std::uint8_t whole = in.u8();
    const std::size_t n = in.u16();
    // The count is checked against the bytes left before the loop runs: a count of 3 needs 30 more
    // bytes, or the list is refused.
    if (!in.ok() || whole > 1 || in.remaining() < n * identity_size) {
        return std::nullopt;
    }
    list.own.whole = whole == 1;
    for (std::size_t i = 0; i < n; ++i) {
        message_identity r;
        r.id = in.u32();
        r.length = in.u32();
        r.slot = in.i16();
        list.own.records.push_back(r);
    }
    return list;
}

std::optional<std::vector<own_messages_list>> read_file(const std::filesystem::path& path) {
    raw_file f = raw_file::open_read(path);
    if (!f) {
        return std::nullopt;
    }
    // The spare byte lets a longer file show up as 2577 bytes instead of passing for a full one
    // cut at 2576.
    std::vector<std::uint8_t> bytes(max_file_size + 1);
    bytes.resize(f.read(bytes));
    return decode_own_messages(bytes);
}

// Only ENOENT counts as absent. Any other error, or a dangling link (lstat does not follow it),
// counts as present and so leads to the cautious reading.
bool absent(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The result points into `lists` and is valid only while that vector lives unchanged; null means
// no list has this fingerprint.
const own_messages* list_for(const std::vector<own_messages_list>& lists,
                             std::span<const std::uint8_t> state_bytes) {
    const std::uint64_t state = state_fingerprint(state_bytes);
    const auto it = std::find_if(lists.begin(), lists.end(),
                                 [state](const own_messages_list& l) { return l.state == state; });
    return it != lists.end() ? &it->own : nullptr;
}

} // namespace

// The result is stored on disk, so changing the constants or the order of xor and multiply would
// orphan every list already written. Overflow wraps, as unsigned arithmetic does.
std::uint64_t state_fingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

std::vector<std::uint8_t> encode_own_messages(std::span<const own_messages_list> lists) {
    std::vector<std::uint8_t> bytes;
    byte_writer out(bytes);
    out.bytes(magic, sizeof magic);
    out.u8(version);
    // The caller passes one or two lists; decode_own_messages refuses any other count.
    out.u8(static_cast<std::uint8_t>(lists.size()));
    for (const own_messages_list& list : lists) {
        put_u64(out, list.state);
        out.u8(list.own.whole ? 1 : 0);
        out.u16(static_cast<std::uint16_t>(list.own.records.size()));
        for (const message_identity& r : list.own.records) {
            out.u32(r.id);
            out.u32(r.length);
            out.i16(r.slot);
        }
    }
    // The sum is taken before its own eight bytes are appended, so it covers exactly what the
    // decoder calls the body.
    const std::uint64_t sum = state_fingerprint(bytes);
    put_u64(out, sum);
    return bytes;
}

std::optional<std::vector<own_messages_list>>
decode_own_messages(std::span<const std::uint8_t> bytes) {
    // Without this check the subtraction below could wrap around for fewer than 8 bytes.
    if (bytes.size() < head_size + tail_size) {
        return std::nullopt;
    }
    const auto body = bytes.first(bytes.size() - tail_size);
    byte_reader in(body);
    const auto head = in.bytes(sizeof magic);
    if (!std::equal(head.begin(), head.end(), magic) || in.u8() != version) {
        return std::nullopt;
    }
    const std::size_t n = in.u8();
    if (n == 0 || n > max_lists) {
        return std::nullopt;
    }
    std::vector<own_messages_list> lists;
    for (std::size_t i = 0; i < n; ++i) {
        auto list = read_list(in);
        if (!list) {
            return std::nullopt;
        }
        lists.push_back(std::move(*list));
    }
    byte_reader tail(bytes.subspan(body.size()));
    // The lists must use up the body exactly: one list of 3 records makes 6 + 11 + 30 = 47 bytes,
    // 55 with the sum. A stray byte fails even if the sum matches.
    if (!in.ok() || in.remaining() != 0 || get_u64(tail) != state_fingerprint(body)) {
        return std::nullopt;
    }
    return lists;
}

own_messages read_own_messages(const std::filesystem::path& dir,
                               std::span<const std::uint8_t> state_bytes,
                               const message_table& messages) {
    const auto path = dir / own_messages_file_name;
    // Tested before reading, since read_file returns nothing for a missing file and a damaged one
    // alike.
    if (absent(path)) {
        return {}; // made before the list: judged against each pack
    }
    const auto lists = read_file(path);
    const own_messages* own = lists ? list_for(*lists, state_bytes) : nullptr;
    return own ? present_in(*own, messages) : every_marked_message(messages);
}

bool write_own_messages(const std::filesystem::path& dir, const own_messages& own,
                        std::span<const std::uint8_t> state_bytes,
                        std::optional<std::span<const std::uint8_t>> replaced) {
    const auto path = dir / own_messages_file_name;
    std::vector<own_messages_list> lists{{state_fingerprint(state_bytes), own}};
    // If both states have the same bytes, one list is enough: a second with the same fingerprint
    // would never be found, as list_for stops at the first match.
    if (replaced && state_fingerprint(*replaced) != lists[0].state) {
        // The state on disk keeps the reading it has now: its list, or, from before the file,
        // the judgement against each pack; a damaged file gives it none.
        const own_messages before_the_list;
        // `old` must outlive `before`, which may point into it. The read also has to come before
        // replace_file below, which puts the new content in its place.
        const auto old = absent(path) ? std::nullopt : read_file(path);
        const own_messages* before = absent(path) ? &before_the_list
                                     : old        ? list_for(*old, *replaced)
                                                  : nullptr;
        if (before != nullptr) {
            lists.push_back({state_fingerprint(*replaced), *before});
        }
    }
    return replace_file(path, per_process_name(dir / own_messages_temp_name),
                        encode_own_messages(lists));
}

} // namespace qorlum
