// The ALSA back end: the PCMs that ALSA's name hints list, "default" first, as output and
// input devices; row i of each list is device id i, fixed from construction on.
//
// Each open device has a worker thread that does the blocking writes (or reads) and reports
// every finished buffer through the host, so notices reach the owner on the user-interface
// thread one per buffer in queue order. Underruns and suspends are recovered in place. When
// the device vanishes (a card pulled, a sound server's sink gone) the worker goes on handing
// buffers back at the real-time pace, as if they played, and tries to open the PCM again every
// few seconds; the owner is told by an output_lost notice, and by output_back once it plays. The
// volume is applied to the samples on their way to ALSA, per device id, and a change takes effect
// with the next chunk written.
#pragma once

#include "platform/host.h"
#include "platform/sound_device.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

struct alsa_pcm {
    std::string name;    // what snd_pcm_open takes
    std::string product; // shown to the user, at most 31 characters
};

class alsa_devices final : public sound_devices {
public:
    explicit alsa_devices(host& h);
    // Devices on these PCMs instead of the offered ones of the name hints.
    alsa_devices(host& h, std::vector<alsa_pcm> outputs, std::vector<alsa_pcm> inputs);

    int output_count() const override;
    std::string output_name(int id) const override;
    std::unique_ptr<wave_out> open_output(int id, const wave_format& f, notice_sink& sink) override;
    bool set_output_volume(int id, std::uint32_t volume) override;
    // The PCM name: it follows the card's id, not its place among the cards.
    std::string output_key(int id) const override;

    int input_count() const override;
    std::string input_name(int id) const override;
    std::unique_ptr<wave_in> open_input(int id, const wave_format& f, notice_sink& sink) override;
    std::string input_key(int id) const override;

    const std::vector<alsa_pcm>& outputs() const { return outputs_; }

    // The id of the output (input) whose PCM name or product name is `name`, or -1.
    int find_output(const std::string& name) const;
    int find_input(const std::string& name) const;

    struct volume_table;

private:
    host& host_;
    std::vector<alsa_pcm> outputs_;
    std::vector<alsa_pcm> inputs_;
    std::shared_ptr<volume_table> volumes_;
};

// The product name of a PCM: the first line of its description (its PCM name when there is
// none), cut to `room` bytes (31, the most a product name holds) at the end of the last word
// that fits, without splitting a character or leaving a blank at the end; a first line of one
// long word is cut at the last whole character.
std::string alsa_product_name(const std::string& desc, const std::string& name,
                              std::size_t room = 31);

// Entries whose product names read alike ("default" and "pulse" both "Playback/recording
// through the") show the words of their description that fit, then their ALSA name in
// brackets. `descs` holds each entry's description, in list order.
void tell_alike_apart(std::vector<alsa_pcm>& list, const std::vector<std::string>& descs);

// Whether a PCM of the name hints is offered as a device: hardware cards, "default" and the
// sound servers' plugins are; the null sink, the rate converters and the Speex filter, JACK,
// OSS emulation and the up and down mixers, which make no sense for a phone line, are not.
bool alsa_pcm_offered(const std::string& name);

// The offered PCMs of the name hints for one direction, "default" first and always present.
std::vector<alsa_pcm> list_alsa_pcms(bool output);

// A PCM by any name snd_pcm_open takes, as `aplay -D` takes it ("null", "hw:1,0",
// "plughw:CARD=USB"), whether the name hints offer it or not; its product name is the name.
alsa_pcm alsa_pcm_named(const std::string& name);

// Why a PCM of that name does not open now, as ALSA says it; nothing when it opens or is only
// busy (an output retries a busy device, as it does one that went away).
std::optional<std::string> alsa_pcm_refusal(const std::string& name, bool output);

} // namespace qorlum
