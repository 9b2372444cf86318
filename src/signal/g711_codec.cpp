/*
 * Runs libsndfile on memory instead of files, through two sets of callbacks: one collects the
 * bytes an encoder writes, the other serves bytes to a decoder. An encoder keeps one stream open
 * over many encode calls, each of which takes out what was just written, until close or the
 * destructor ends it. Decoding opens and closes its reader within one call, and the round trip
 * chains the two.
 */
#include "g711_codec.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorlum::signal {

namespace {

// Raw format has no header, so the bytes do not tell which law made them: the decoder must be
// given the law the encoder had.
int format_of(g711_law law) {
    return SF_FORMAT_RAW | (law == g711_law::mu ? SF_FORMAT_ULAW : SF_FORMAT_ALAW);
}

// Encoded bytes in memory that libsndfile reads as a file.
struct memory_source {
    // A view, not a copy: the bytes must outlive the reader opened on them.
    std::span<const std::uint8_t> bytes;
    sf_count_t at = 0;

    static sf_count_t length(void* self) {
        return static_cast<sf_count_t>(static_cast<memory_source*>(self)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto& f = *static_cast<memory_source*>(self);
        const sf_count_t base = whence == SEEK_CUR   ? f.at
                                : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes.size())
                                                     : 0;
        f.at = std::max<sf_count_t>(0, base + offset);
        return f.at;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self) {
        auto& f = *static_cast<memory_source*>(self);
        const auto size = static_cast<sf_count_t>(f.bytes.size());
        // Of 10 bytes with `at` 8, a request for 4 gives 2. Seek does not stop at the end, so the
        // difference can be negative; it then counts as 0, the end of the file.
        const sf_count_t n = std::clamp<sf_count_t>(size - f.at, 0, count);
        if (n > 0) {
            std::memcpy(out, f.bytes.data() + f.at, static_cast<std::size_t>(n));
        }
        f.at += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<memory_source*>(self)->at; }
};

} // namespace

// A headerless G.711 stream of libsndfile's, writing into memory: what it writes for a call of
// `encode` is taken out of `written` right after.
struct g711_encoder::stream {
    SNDFILE* file = nullptr;
    std::string written;
    // Counts all bytes since the stream opened. It cannot be taken from the size of `written`,
    // which encode empties each time.
    sf_count_t position = 0;

    // This body runs before the members are destroyed, so whatever sf_close still writes finds
    // `written` alive.
    ~stream() {
        if (file != nullptr) {
            sf_close(file);
        }
    }

    static sf_count_t length(void* self) { return static_cast<stream*>(self)->position; }
    static sf_count_t seek(sf_count_t, int, void* self) {
        return static_cast<stream*>(self)->position; // a stream: it only moves on by writing
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t write(const void* data, sf_count_t n, void* self) {
        auto* g = static_cast<stream*>(self);
        g->written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
        g->position += n;
        return n;
    }
    static sf_count_t tell(void* self) { return static_cast<stream*>(self)->position; }
};

g711_encoder::g711_encoder() : stream_(std::make_unique<stream>()) {}

g711_encoder::~g711_encoder() = default;

std::unique_ptr<g711_encoder> g711_encoder::make(g711_law law, int rate, std::string& why) {
    static SF_VIRTUAL_IO io{&stream::length, &stream::seek, &stream::read, &stream::write,
                            &stream::tell};
    std::unique_ptr<g711_encoder> e(new g711_encoder());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format_of(law);
    // libsndfile keeps the last argument and hands it to the callbacks as `self`. The stream has
    // its own heap allocation, so that address holds until the encoder is destroyed.
    e->stream_->file = sf_open_virtual(&io, SFM_WRITE, &info, e->stream_.get());
    if (e->stream_->file == nullptr) {
        // A failed open leaves no handle to ask; with null, libsndfile tells the error of the last
        // open.
        why = sf_strerror(nullptr);
        return nullptr;
    }
    return e;
}

bool g711_encoder::encode(std::span<const std::int16_t> samples, std::string& out) {
    const auto n = static_cast<sf_count_t>(samples.size());
    // A closed encoder has a null file and fails here. A short count is a failure too, and `out`
    // is then left untouched.
    if (stream_->file == nullptr || sf_write_short(stream_->file, samples.data(), n) != n) {
        return false;
    }
    out += stream_->written;
    stream_->written.clear();
    return true;
}

bool g711_encoder::close() {
    // The member is null before the file is closed, so the destructor does not close it again and
    // a second call returns false.
    SNDFILE* file = std::exchange(stream_->file, nullptr);
    return file != nullptr && sf_close(file) == 0;
}

std::optional<std::vector<std::int16_t>> g711_decode(g711_law law, int rate,
                                                     std::span<const std::uint8_t> bytes) {
    // No bytes is a valid sound of no samples, told apart from a failure by the empty vector.
    if (bytes.empty()) {
        return std::vector<std::int16_t>{};
    }
    static SF_VIRTUAL_IO io{&memory_source::length, &memory_source::seek, &memory_source::read,
                            &memory_source::write, &memory_source::tell};
    memory_source source{bytes};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format_of(law);
    SNDFILE* reader = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (reader == nullptr) {
        return std::nullopt;
    }
    // One byte a sample.
    std::vector<std::int16_t> out(bytes.size());
    const auto n = static_cast<sf_count_t>(out.size());
    // The outcome is kept so that the reader is closed on both paths, while `source`, which its
    // callbacks use, still exists.
    const bool read = sf_read_short(reader, out.data(), n) == n;
    sf_close(reader);
    if (!read) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::int16_t>> g711_round_trip(g711_law law, int rate,
                                                         std::span<const std::int16_t> in) {
    if (in.empty()) {
        return std::vector<std::int16_t>{};
    }
    std::string why;
    auto encoder = g711_encoder::make(law, rate, why);
    std::string bytes;
    // The tests run in this order and stop at the first failure. The size is compared last: G.711
    // gives one byte a sample, so 160 samples must have become 160 bytes.
    if (!encoder || !encoder->encode(in, bytes) || !encoder->close() || bytes.size() != in.size()) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return g711_decode(law, rate, {data, bytes.size()});
}

} // namespace qorlum::signal
