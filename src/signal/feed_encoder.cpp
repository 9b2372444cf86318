/*
 * Turns 16-bit samples into the bytes of the chosen format: slin is split into bytes here, while
 * the two G.711 laws go to the g711_encoder that make opens, so encode can use it without a check.
 */
#include "feed_encoder.h"

namespace qorlum::signal {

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
    if (f == feed_format::slin) {
        return e;
    }
    e->g711_ = g711_encoder::make(f == feed_format::ulaw ? g711_law::mu : g711_law::a, rate, why);
    if (!e->g711_) {
        return nullptr;
    }
    return e;
}

feed_encoder::~feed_encoder() = default;

bool feed_encoder::encode(std::span<const std::int16_t> samples, std::string& out) {
    if (format_ == feed_format::slin) {
        for (const std::int16_t s : samples) {
            // The unsigned copy keeps the bit pattern, so the bytes come out low first whatever
            // the machine's own order: -2 is 0xFFFE and goes out as FE, FF.
            const auto u = static_cast<std::uint16_t>(s);
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        }
        return true;
    }
    return g711_->encode(samples, out);
}

} // namespace qorlum::signal
