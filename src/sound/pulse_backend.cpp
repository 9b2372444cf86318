// The native sound-server row of the sound back ends: taken when a server answers, ranked
// before ALSA. Its devices are ALSA's list with "default", "pulse" and any server sink a
// request names played natively (pulse_device.h); a device it does not know goes to ALSA's row.
#include "pulse_device.h"
#include "sound_registry.h"

namespace qorlum {

namespace {

const sound_backend& alsa_row() {
    return *find_sound_backend("alsa");
}

sound_opened open_pulse(host& h, const sound_request& r) {
    sound_opened opened;
    std::vector<alsa_pcm> outputs = list_alsa_pcms(true);
    std::vector<std::string> sinks;
    if (r.device) {
        const alsa_devices listed(h, outputs, {});
        const int id = listed_output(listed, *r.device);
        if (id >= 0) {
            opened.output = id;
        } else if (pulse_server_answers(&*r.device)) {
            sinks.push_back(*r.device);
            opened.output = static_cast<int>(outputs.size());
        } else {
            return alsa_row().open(h, r);
        }
    }
    opened.devices = std::make_unique<pulse_devices>(h, std::move(outputs), list_alsa_pcms(false),
                                                     std::move(sinks));
    return opened;
}

constexpr sound_backend pulse_row{
    .name = "pulse",
    .opens = "the sound server (PulseAudio, or PipeWire's pipewire-pulse) natively, for its "
             "default and its sinks; other devices through ALSA",
    .device_help = "a sink of the sound server by its name (pactl list short sinks), or any PCM "
                   "name aplay -D takes (null, hw:1,0, plughw:CARD=USB)",
    .buffer_samples = 4096,
    .buffers_ahead = 2,
    .rank = 5,
    .offers = [](const sound_request&) { return pulse_server_answers(); },
    .open = open_pulse,
    .list = [](bool output) { return alsa_row().list(output); },
};

const sound_backend_entry entry{pulse_row};

} // namespace

} // namespace qorlum
