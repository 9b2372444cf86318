/*
 * Turns 16-bit samples into the bytes of one of three telephone encodings, appended to the
 * caller's string. `make` settles the path once: slin is packed by hand in `encode`, while ulaw
 * and alaw go through a libsndfile handle whose virtual file is a string in memory. `encode`
 * relies on `make` having opened that handle.
 */
#include "feed_encoder.h"

#include <sndfile.h>

namespace qorlum::tool {

// A headerless G.711 stream of libsndfile's, writing into memory: what it writes for a call of
// `encode` is taken out of `written` right after.
struct feed_encoder::g711 {
    SNDFILE* file = nullptr;
    std::string written;
    sf_count_t position = 0;

    ~g711() {
        // Closed here in the body, while the members the callbacks write to still exist.
        if (file != nullptr) {
            sf_close(file);
        }
    }

    static sf_count_t length(void* self) { return static_cast<g711*>(self)->position; }
    static sf_count_t seek(sf_count_t, int, void* self) {
        return static_cast<g711*>(self)->position; // a stream: it only moves on by writing
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t write(const void* data, sf_count_t n, void* self) {
        auto* g = static_cast<g711*>(self);
        g->written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
        g->position += n;
        return n;
    }
    static sf_count_t tell(void* self) { return static_cast<g711*>(self)->position; }
};

// The match is exact, case included: "ULAW" gives nothing.
std::optional<feed_format> feed_format_named(const std::string& name) {
    if (name == "slin") {
        return feed_format::slin;
    }
    if (name == "ulaw") {
        return feed_format::ulaw;
    }
    if (name == "alaw") {
        return feed_format::alaw;
    }
    return std::nullopt;
}

std::unique_ptr<feed_encoder> feed_encoder::make(feed_format f, int rate, std::string& why) {
    std::unique_ptr<feed_encoder> e(new feed_encoder(f));
    // slin needs no library, so `rate` goes unused and `g711_` stays null.
    if (f == feed_format::slin) {
        return e;
    }
    static SF_VIRTUAL_IO io{&g711::length, &g711::seek, &g711::read, &g711::write, &g711::tell};
    e->g711_ = std::make_unique<g711>();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | (f == feed_format::ulaw ? SF_FORMAT_ULAW : SF_FORMAT_ALAW);
    // The callbacks get this pointer back as `self`; the object lives on the heap, so its address
    // holds when the encoder's owner changes.
    e->g711_->file = sf_open_virtual(&io, SFM_WRITE, &info, e->g711_.get());
    if (e->g711_->file == nullptr) {
        // There is no handle to ask after a failed open, so the null one gives the reason.
        why = sf_strerror(nullptr);
        return nullptr;
    }
    return e;
}

feed_encoder::feed_encoder(feed_format f) : format_(f) {}

feed_encoder::~feed_encoder() = default;

bool feed_encoder::encode(std::span<const std::int16_t> samples, std::string& out) {
    if (format_ == feed_format::slin) {
        for (const std::int16_t s : samples) {
            // Low byte first whatever the machine's own order: -2 is 0xFFFE and goes out as FE,
            // then FF.
            const auto u = static_cast<std::uint16_t>(s);
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        }
        return true;
    }
    const auto n = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(g711_->file, samples.data(), n) != n) {
        return false;
    }
    out += g711_->written;
    g711_->written.clear();
    return true;
}

} // namespace qorlum::tool
