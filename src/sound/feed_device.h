// `feed_devices`: one output device, "stdout", that plays the programme into a file descriptor
// (standard output) for a telephone system that reads music on hold from a program: at the
// on-hold volume, resampled and encoded (feed_resampler.h, feed_encoder.h), in real time. The
// session plays into it as into a sound card: buffers are queued, and each one's done notice
// comes once it has been written at its time, so the programme stays a little ahead of the
// reader and never runs as fast as the descriptor takes it.
//
// A reader that stalls finds at most about 2 s waiting when it reads again: after the reader
// left the pipe full, a buffer whose time passed more than `late_limit_ms` ago is not written
// but handed back as played, so the feed keeps with the clock (each message at its time)
// instead of staying behind by the stall; a pipe is made just large enough for the lead. Each
// run of dropped buffers is logged once, with the seconds dropped, when the feed is on time
// again. A feed late only because the machine was busy is written, not dropped.
//
// When the reader closes the pipe (EPIPE) or the descriptor fails, `ended` runs once on the
// host's thread with 0 or the errno, and nothing more is written.
#pragma once

#include "feed_encoder.h"

#include "platform/host.h"
#include "platform/sound_device.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qorlum::tool {

struct feed_settings {
    int fd = 1;
    int rate = 8000;
    signal::feed_format format = signal::feed_format::slin;
    // Programme samples written ahead of their time, so the reader always has the next piece.
    std::int64_t lead_samples = 8192;
    int late_limit_ms = 1000;
};

class feed_devices final : public sound_devices {
public:
    feed_devices(host& h, feed_settings settings, std::function<void(int error)> ended,
                 std::function<void(const std::string& line)> log = {});
    ~feed_devices() override;

    int output_count() const override { return 1; }
    std::string output_name(int id) const override { return id == 0 ? "stdout" : std::string(); }
    std::unique_ptr<wave_out> open_output(int id, const wave_format& f, notice_sink& sink) override;
    bool set_output_volume(int id, std::uint32_t volume) override;

    int input_count() const override { return 0; }
    std::string input_name(int) const override { return {}; }
    std::unique_ptr<wave_in> open_input(int, const wave_format&, notice_sink&) override {
        return nullptr;
    }

    struct shared;

private:
    host& host_;
    std::shared_ptr<shared> shared_;
};

} // namespace qorlum::tool
