/*
 * Turns a built sound's figures into the fixed head of a cache entry and back. Writer and reader
 * walk the same fields in the same order with no tags between them, so a field added, moved or
 * resized on one side must change on the other, together with entry_head_size. Reading goes from
 * cheap checks to the costly one: size, marker and version, key, plausible fields, and last the
 * checksum over the whole stream.
 */
#include "cache_entry.h"

#include "library/bytes.h"

#include <bit>
#include <cstring>

namespace qorlum::builder {

namespace {

constexpr char marker[8] = {'Q', 'L', 'S', 'O', 'U', 'N', 'D', '1'};

// Appends numbers lowest byte first whatever the machine's own order: the u32 0x01020304 becomes
// 04 03 02 01.
class head_writer {
public:
    void bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void u8(std::uint8_t v) { out.push_back(v); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    // Doubles by their bits: a level read back is the very value the build had.
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void level(const signal::loudness& l) {
        f64(l.integrated);
        f64(l.range);
        f64(l.true_peak);
        f64(l.sample_peak);
    }
    std::vector<std::uint8_t> out;
};

class head_reader {
public:
    explicit head_reader(std::span<const std::uint8_t> b) : in_(b) {}
    std::uint8_t u8() { return in_.u8(); }
    std::uint32_t u32() { return in_.u32(); }
    std::uint64_t u64() {
        // The low half is read in a statement of its own because C++ leaves the order of the two
        // operands of | open; within one expression the halves could be swapped.
        const std::uint64_t lo = in_.u32();
        return lo | (static_cast<std::uint64_t>(in_.u32()) << 32);
    }
    double f64() { return std::bit_cast<double>(u64()); }
    signal::loudness level() {
        signal::loudness l;
        l.integrated = f64();
        l.range = f64();
        l.true_peak = f64();
        l.sample_peak = f64();
        return l;
    }
    std::span<const std::uint8_t> bytes(std::size_t n) { return in_.bytes(n); }
    bool ok() const { return in_.ok(); }

private:
    byte_reader in_;
};

// Everything in the head but the checksum, 233 bytes: 76 from the marker to the sample count, 32
// for the survey's level, 9 for the target, 64 for the two levels, and 52 from the seconds to the
// noise figure. With the 32 bytes of the checksum that makes entry_head_size, 265.
std::vector<std::uint8_t> head_fields(const sha256_sum& key, const built_sound& s) {
    head_writer w;
    w.bytes({reinterpret_cast<const std::uint8_t*>(marker), sizeof marker});
    w.u32(builder_processing_version);
    w.u32(s.length);
    w.bytes(key);
    w.u32(s.digest.hash32);
    w.u64(s.digest.hash64);
    w.u64(s.stream_size);
    w.u64(s.survey.samples);
    w.level(s.survey.level);
    const level_report& r = s.report;
    w.u8(r.target.keep ? 1 : 0);
    w.f64(r.target.lufs);
    w.level(r.before);
    w.level(r.after);
    w.f64(r.seconds);
    w.f64(r.gain_db);
    w.f64(r.wanted_gain_db);
    w.u8(static_cast<std::uint8_t>(r.held));
    w.u8(r.limiter ? 1 : 0);
    w.f64(r.deepest_db);
    w.f64(r.limited_share);
    w.u8(r.short_of_target ? 1 : 0);
    w.u8(r.unmeasured ? 1 : 0);
    w.f64(r.noise_db);
    return std::move(w.out);
}

} // namespace

// The first 233 bytes do not depend on `checksum`, so they can be hashed, followed by the stream,
// to obtain the checksum that belongs here.
std::vector<std::uint8_t> encode_entry_head(const sha256_sum& key, const built_sound& sound,
                                            const sha256_sum& checksum) {
    std::vector<std::uint8_t> head = head_fields(key, sound);
    head.insert(head.end(), checksum.begin(), checksum.end());
    return head;
}

std::optional<built_sound> read_entry(spool_file file, const sha256_sum& key) {
    std::vector<std::uint8_t> head(entry_head_size);
    // The size test also keeps the later subtraction of entry_head_size from the file size from
    // wrapping below zero.
    if (file.size() < entry_head_size || file.read_at(0, head) != head.size()) {
        return std::nullopt;
    }
    head_reader r(head);
    if (std::memcmp(r.bytes(sizeof marker).data(), marker, sizeof marker) != 0 ||
        r.u32() != builder_processing_version) {
        return std::nullopt;
    }
    built_sound s;
    s.length = r.u32();
    const auto stored_key = r.bytes(key.size());
    // An entry stored for another recipe is refused even if it is whole.
    if (!std::equal(key.begin(), key.end(), stored_key.begin())) {
        return std::nullopt;
    }
    s.digest.hash32 = r.u32();
    s.digest.hash64 = r.u64();
    s.stream_size = r.u64();
    s.survey.samples = r.u64();
    s.survey.level = r.level();
    level_report& rep = s.report;
    rep.target.keep = r.u8() != 0;
    rep.target.lufs = r.f64();
    rep.before = r.level();
    rep.after = r.level();
    rep.seconds = r.f64();
    rep.gain_db = r.f64();
    rep.wanted_gain_db = r.f64();
    const std::uint8_t held = r.u8();
    // A byte beyond the last enumerator is not cast; none stands in for it until the check below
    // rejects the entry.
    rep.held = held <= static_cast<std::uint8_t>(gain_hold::peak) ? static_cast<gain_hold>(held)
                                                                  : gain_hold::none;
    rep.limiter = r.u8() != 0;
    rep.deepest_db = r.f64();
    rep.limited_share = r.f64();
    rep.short_of_target = r.u8() != 0;
    rep.unmeasured = r.u8() != 0;
    rep.noise_db = r.f64();
    const auto stored_sum = r.bytes(entry_checksum_size);
    // The stream must fill the rest of the file exactly: a file of 1265 bytes has to state a
    // stream of 1000, so both a cut entry and one with extra bytes at the end are refused before
    // any hashing.
    if (!r.ok() || held > static_cast<std::uint8_t>(gain_hold::peak) ||
        s.stream_size != file.size() - entry_head_size) {
        return std::nullopt;
    }
    // The checksum over the fields and the whole stream, read a piece at a time.
    sha256_stream sum;
    sum.add(std::span(head.data(), entry_head_size - entry_checksum_size));
    if (!read_pieces(file, entry_head_size, s.stream_size, [&](std::span<const std::uint8_t> p) {
            sum.add(p);
            return true;
        })) {
        return std::nullopt;
    }
    const sha256_sum got = sum.finish();
    if (!std::equal(got.begin(), got.end(), stored_sum.begin())) {
        return std::nullopt;
    }
    s.stream_offset = entry_head_size;
    // The file moves into the result only after the checksum has matched, since read_pieces still
    // needs it above.
    s.file = std::move(file);
    s.from_cache = true;
    return s;
}

} // namespace qorlum::builder
