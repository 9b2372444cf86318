// The ALSA row of the sound back ends: the PCMs of the name hints, and any other PCM a request
// names that ALSA opens (null, hw:1,0, plughw:CARD=USB), after the listed ones.
#include "alsa_device.h"
#include "alsa_stream.h"
#include "sound_registry.h"

namespace qorlum {

namespace {

sound_opened open_alsa(host& h, const sound_request& r) {
    sound_opened opened;
    auto listed = std::make_unique<alsa_devices>(h);
    if (!r.device) {
        opened.devices = std::move(listed);
        return opened;
    }
    const int id = listed_output(*listed, *r.device);
    if (id >= 0) {
        opened.output = id;
        opened.devices = std::move(listed);
        return opened;
    }
    // Not in the list: a name ALSA does not know fails here, named.
    if (auto refusal = alsa_pcm_refusal(*r.device, true)) {
        opened.refusal = "does not open (ALSA: " + *refusal + ")";
        return opened;
    }
    std::vector<alsa_pcm> outputs = listed->outputs();
    outputs.push_back(alsa_pcm_named(*r.device));
    opened.output = static_cast<int>(outputs.size()) - 1;
    opened.devices = std::make_unique<alsa_devices>(h, std::move(outputs), std::vector<alsa_pcm>{});
    return opened;
}

std::vector<sound_entry> list_alsa(bool output) {
    std::vector<sound_entry> out;
    for (alsa_pcm& pcm : list_alsa_pcms(output)) {
        out.push_back({std::move(pcm.name), std::move(pcm.product)});
    }
    return out;
}

constexpr sound_backend alsa_row{
    .name = "alsa",
    .opens = "ALSA PCMs: sound cards and the sound servers' plugins",
    .device_help = "any PCM name aplay -D takes (null, hw:1,0, plughw:CARD=USB)",
    .buffer_samples = alsa_stream::output_period_frames,
    .buffers_ahead = 2,
    .rank = 10,
    .offers = [](const sound_request&) { return true; },
    .open = open_alsa,
    .list = list_alsa,
};

const sound_backend_entry entry{alsa_row};

} // namespace

} // namespace qorlum
