#include "state/own_messages_file.h"

#include "library/bytes.h"
#include "library/raw_file.h"
#include "library/staged_file.h"

#include <cerrno>
#include <sys/stat.h>

namespace qorlum {

namespace {

constexpr std::uint8_t magic[4] = {'Q', 'L', 'O', 'M'};
constexpr std::uint8_t version = 1;
constexpr std::size_t head_size = 4 + 1 + 1 + 8 + 2;
constexpr std::size_t identity_size = 4 + 4 + 2;
constexpr std::size_t tail_size = 8;
// A message table holds at most 127 records.
constexpr std::size_t max_file_size = head_size + 127 * identity_size + tail_size;

void put_u64(byte_writer& out, std::uint64_t v) {
    out.u32(static_cast<std::uint32_t>(v));
    out.u32(static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t get_u64(byte_reader& in) {
    const std::uint64_t low = in.u32();
    return low | (static_cast<std::uint64_t>(in.u32()) << 32);
}

} // namespace

std::uint64_t state_fingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

std::vector<std::uint8_t> encode_own_messages(const own_messages& own, std::uint64_t state) {
    std::vector<std::uint8_t> bytes;
    byte_writer out(bytes);
    out.bytes(magic, sizeof magic);
    out.u8(version);
    out.u8(own.whole ? 1 : 0);
    put_u64(out, state);
    out.u16(static_cast<std::uint16_t>(own.records.size()));
    for (const message_identity& r : own.records) {
        out.u32(r.id);
        out.u32(r.length);
        out.i16(r.slot);
    }
    const std::uint64_t sum = state_fingerprint(bytes);
    put_u64(out, sum);
    return bytes;
}

std::optional<own_messages_image> decode_own_messages(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < head_size + tail_size) {
        return std::nullopt;
    }
    byte_reader in(bytes);
    const auto head = in.bytes(4);
    if (!std::equal(head.begin(), head.end(), magic) || in.u8() != version) {
        return std::nullopt;
    }
    const std::uint8_t whole = in.u8();
    own_messages_image image;
    image.state = get_u64(in);
    const std::size_t n = in.u16();
    if (whole > 1 || bytes.size() != head_size + n * identity_size + tail_size) {
        return std::nullopt;
    }
    image.own.whole = whole == 1;
    for (std::size_t i = 0; i < n; ++i) {
        message_identity r;
        r.id = in.u32();
        r.length = in.u32();
        r.slot = in.i16();
        image.own.records.push_back(r);
    }
    const std::uint64_t sum = get_u64(in);
    if (!in.ok() || sum != state_fingerprint(bytes.first(bytes.size() - tail_size))) {
        return std::nullopt;
    }
    return image;
}

own_messages read_own_messages(const std::filesystem::path& dir,
                               std::span<const std::uint8_t> state_bytes,
                               const message_table& messages) {
    const auto path = dir / own_messages_file_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return {}; // made before the list: judged against each pack
    }
    std::vector<std::uint8_t> bytes(max_file_size + 1);
    raw_file f = raw_file::open_read(path);
    bytes.resize(f ? f.read(bytes) : 0);
    const auto image = f ? decode_own_messages(bytes) : std::nullopt;
    if (!image || image->state != state_fingerprint(state_bytes)) {
        return every_marked_message(messages);
    }
    return present_in(image->own, messages);
}

bool write_own_messages(const std::filesystem::path& dir, const own_messages& own,
                        std::span<const std::uint8_t> state_bytes) {
    const auto bytes = encode_own_messages(own, state_fingerprint(state_bytes));
    return replace_file(dir / own_messages_file_name,
                        per_process_name(dir / own_messages_temp_name), bytes);
}

} // namespace qorlum
