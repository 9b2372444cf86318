// The native sound-server back end: the devices of the ALSA list, where "default", "pulse" and
// any sink of the server named by a request play through libpulse's asynchronous API instead
// of ALSA's plugin, and every other device through ALSA as before. The list, its keys and the
// stored choice are ALSA's, so a machine that gains or loses its sound server keeps its setting.
//
// An output asks the server for a long buffer (about 2 s, refilled about once a second: a
// message on hold wants no low latency, and every wake-up costs a box that plays all day) and
// hands each buffer back as soon as the server holds it. A level change rewrites the part the
// server has not played yet at the new level, so it is heard within a fraction of a second.
// The stream is named for the desktop's mixer ("Qor Lumora: on-hold programme", role music),
// follows the sink the user moves it to (also across a reconnection), and when the server or
// its sink goes it sends output_lost, hands the buffers back at the real-time pace as if they
// played, connects again every half second, and sends output_back once it plays.
#pragma once

#include "alsa_device.h"

#include "platform/host.h"
#include "platform/sound_device.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

class pulse_devices final : public sound_devices {
public:
    // `sinks`: server sinks a request named, played natively after the listed devices.
    pulse_devices(host& h, std::vector<alsa_pcm> outputs, std::vector<alsa_pcm> inputs,
                  std::vector<std::string> sinks);
    ~pulse_devices() override;

    int output_count() const override;
    std::string output_name(int id) const override;
    std::string output_key(int id) const override;
    std::unique_ptr<wave_out> open_output(int id, const wave_format& f, notice_sink& sink) override;
    bool set_output_volume(int id, std::uint32_t volume) override;

    int input_count() const override { return alsa_.input_count(); }
    std::string input_name(int id) const override { return alsa_.input_name(id); }
    std::string input_key(int id) const override { return alsa_.input_key(id); }
    std::unique_ptr<wave_in> open_input(int id, const wave_format& f, notice_sink& sink) override {
        return alsa_.open_input(id, f, sink);
    }

    struct shared;

private:
    // The sink an output plays on natively ("" for the server's default), or nothing when it
    // goes through ALSA.
    std::optional<std::string> native_sink(int id) const;

    host& host_;
    alsa_devices alsa_;
    std::vector<std::string> sinks_;
    std::shared_ptr<shared> shared_;
};

// Whether a sound server answers now (within about a second); `sink`, when given, must be one
// of its sinks.
bool pulse_server_answers(const std::string* sink = nullptr);

} // namespace qorlum
