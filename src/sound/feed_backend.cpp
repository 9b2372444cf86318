// The feed's row of the sound back ends: one output, the programme written to a descriptor
// for a telephone system, taken only when a request names it.
#include "feed_device.h"
#include "sound_registry.h"

namespace qorlum::tool {

namespace {

sound_opened open_feed(host& h, const sound_request& r);

constexpr sound_backend feed_row{
    .name = "stdout",
    .opens = "standard output, resampled and encoded as a telephone system reads it",
    .device_help = "",
    .buffer_samples = 4096,
    .buffers_ahead = 2,
    .rank = 100,
    .offers = nullptr,
    .open = open_feed,
    .list = nullptr,
};

sound_opened open_feed(host& h, const sound_request& r) {
    sound_opened opened;
    const auto format = signal::feed_format_named(r.encoding);
    if (!format) {
        opened.refusal = "the feed has no encoding \"" + r.encoding + "\" (" +
                         std::string(signal::feed_formats_text) + ")";
        return opened;
    }
    feed_settings settings{.fd = r.fd, .rate = r.rate, .format = *format};
    settings.lead_samples =
        static_cast<std::int64_t>(feed_row.buffer_samples) * feed_row.buffers_ahead;
    opened.devices = std::make_unique<feed_devices>(
        h, settings,
        [&h, ended = r.ended](int e) {
            if (ended) {
                ended(h, e);
            }
        },
        r.log);
    opened.output = 0;
    return opened;
}

const sound_backend_entry entry{feed_row};

} // namespace

} // namespace qorlum::tool
