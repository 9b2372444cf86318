// Virtual sound devices: deterministic outputs and inputs whose clock the test advances.
//
// An output plays its queued buffers in order as the clock moves, records the samples it
// played (after the volume), and reports each finished buffer through the host like a real
// back end. An input fills its buffers in order from samples the test feeds (silence when the
// feed runs out). An output can be told to refuse opens, or to vanish: then it plays nothing
// but keeps returning buffers at the pace of the clock, as the ALSA back end does while a card
// is gone, and tells its owner (output_lost, then output_back) as that back end does. An open
// device refuses a second open, as most cards do.
#pragma once

#include "platform/host.h"
#include "platform/sound_device.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qorlum {

class virtual_devices final : public sound_devices {
public:
    virtual_devices(host& h, int outputs = 2, int inputs = 1);
    ~virtual_devices() override;

    int output_count() const override;
    std::string output_name(int id) const override;
    std::unique_ptr<wave_out> open_output(int id, const wave_format& f, notice_sink& sink) override;
    bool set_output_volume(int id, std::uint32_t volume) override;

    int input_count() const override;
    std::string input_name(int id) const override;
    std::unique_ptr<wave_in> open_input(int id, const wave_format& f, notice_sink& sink) override;

    // Moves every open device on by `samples`: outputs play, inputs record.
    void advance(std::int64_t samples);

    void refuse_output_open(int id, bool refuse);
    void vanish_output(int id, bool gone);

    // The bytes output `id` has played, in its format, across all its opens.
    const std::vector<std::uint8_t>& played(int id) const;
    std::vector<std::int16_t> played_samples(int id) const; // 16-bit view of `played`
    // Samples of clock time output `id` spent open with nothing queued.
    std::int64_t starved(int id) const;
    std::uint32_t output_volume(int id) const;
    int output_opens(int id) const;
    bool output_is_open(int id) const;

    // Samples input `id` records next.
    void feed_input(int id, std::span<const std::int16_t> samples);

    struct output_state;
    struct input_state;

private:
    host& host_;
    std::vector<std::unique_ptr<output_state>> outputs_;
    std::vector<std::unique_ptr<input_state>> inputs_;
};

} // namespace qorlum
