// qorlum-tool render DIR --start EPOCH --seconds N --out FILE [--events FILE.jsonl]: the
// programme of an installation as the wave output would play it, written to a file. With
// --rate it is resampled as `serve --stdout` resamples it, for a telephone system that plays
// files.
//
// The installation is only read: the state is loaded (its reclaim runs in memory on a fresh
// program, where nothing is marked in use, so it deletes nothing) and never saved, and the
// audio files are opened for reading.
#include "feed_resampler.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "library/bytes.h"
#include "library/raw_file.h"
#include "library/state_file.h"
#include "playback/sequencer.h"
#include "program.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum::tool {

namespace {

constexpr std::int64_t rate = 11025;
// A WAV file's sizes are 32-bit: its data must stay below 4 GiB with the header.
constexpr std::int64_t max_wav_seconds = (0xFFFFFFFFLL - 36) / (2 * rate);

const char* const usage_text =
    "render DIR --start EPOCH --seconds N --out FILE [--events FILE] [--rate 8000|11025|16000]";

bool is_wav(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".wav";
}

// Where the rendered samples go: a WAV file (16-bit PCM, mono, 11025 Hz) through libsndfile,
// which writes the plain 44-byte header and sets its sizes when the file is closed, or raw
// little-endian 16-bit samples for any other name.
class sample_file {
public:
    // On failure `why` says what libsndfile found wrong (it stays empty for a raw file).
    static std::optional<sample_file> create(const std::filesystem::path& path, int samplerate,
                                             std::string& why) {
        sample_file f;
        if (is_wav(path)) {
            SF_INFO info{};
            info.samplerate = samplerate;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            f.wav_.reset(sf_open(path.c_str(), SFM_WRITE, &info));
            if (!f.wav_) {
                why = sf_strerror(nullptr);
                return std::nullopt;
            }
        } else {
            f.raw_ = raw_file::create(path);
            if (!f.raw_) {
                return std::nullopt;
            }
        }
        return f;
    }

    // At most fill_samples at a time.
    bool write(std::span<const std::int16_t> samples) {
        if (wav_) {
            const auto n = static_cast<sf_count_t>(samples.size());
            return sf_write_short(wav_.get(), samples.data(), n) == n;
        }
        std::array<std::uint8_t, 2 * fill_samples> bytes{};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            store_u16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        }
        return raw_.write_all({bytes.data(), 2 * samples.size()});
    }

    // Closes the file; for a WAV file this is where its header gets the final sizes.
    bool finish() {
        if (wav_) {
            return sf_close(wav_.release()) == 0;
        }
        raw_.close();
        return true;
    }

private:
    struct closer {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    std::unique_ptr<SNDFILE, closer> wav_;
    raw_file raw_;
};

// Writes one JSON line per event step; `base` is the number of samples rendered before the
// running buffer fill, `total` the samples the render writes (steps past them shaped nothing).
struct event_log {
    std::ofstream out;
    std::int64_t base = 0;
    std::int64_t total = 0;

    static void write(void* context, const sequencer_event& e) {
        auto& log = *static_cast<event_log*>(context);
        const std::int64_t sample = e.start ? 0 : log.base + e.offset;
        if (!e.start && sample >= log.total) {
            return;
        }
        nlohmann::ordered_json line = {
            {"sample", sample},
            {"state", e.start ? "START" : phase_name(e.state)},
            {"next_state", phase_name(e.next_state)},
            {"current_message", e.current_message},
            {"current_music", e.current_music},
            {"countdown", e.countdown},
        };
        log.out << line.dump() << '\n';
    }
};

struct render_request {
    std::filesystem::path dir;
    std::int32_t start = 0;
    std::int64_t seconds = 0;
    std::filesystem::path out;
    std::optional<std::filesystem::path> events;
    std::optional<int> rate; // resampled as `serve --stdout` resamples
};

int render(const render_request& req) {
    std::string why;
    std::optional<sample_file> out =
        sample_file::create(req.out, req.rate.value_or(static_cast<int>(rate)), why);
    std::optional<feed_resampler> resampler;
    if (req.rate) {
        resampler = feed_resampler::make(*req.rate, why);
        if (!resampler) {
            return fail(tool_error::bad_value, "--rate: " + why);
        }
    }
    std::vector<std::int16_t> converted;
    if (!out) {
        return fail(tool_error::unwritable_file,
                    why.empty() ? req.out.string() : req.out.string() + " (" + why + ")");
    }
    event_log log;
    log.total = req.seconds * rate;
    if (req.events) {
        log.out.open(*req.events, std::ios::binary | std::ios::trunc);
        if (!log.out) {
            return fail(tool_error::unwritable_file, req.events->string());
        }
    }

    // The clock as the player has it when started at EPOCH: its process-start refresh reads
    // EPOCH, so the day number is EPOCH's whatever the wall clock says while the tool runs.
    const std::int32_t start = req.start;
    program p(req.dir, [start] { return start; });
    load_state(p);
    if (req.events) {
        p.sequencer.observer = &event_log::write;
        p.sequencer.observer_context = &log;
    }
    playback_start(p);

    std::array<std::int16_t, fill_samples> buffer{};
    std::int64_t rendered = 0;
    while (rendered < log.total) {
        clock_update(p.clock, add_wrapping(req.start, static_cast<std::int32_t>(rendered / rate)));
        log.base = rendered;
        buffer_fill(p, buffer);
        const auto keep =
            static_cast<std::size_t>(std::min<std::int64_t>(fill_samples, log.total - rendered));
        std::span<const std::int16_t> samples{buffer.data(), keep};
        if (resampler) {
            converted.clear();
            resampler->convert(samples, converted);
            samples = converted;
        }
        for (std::size_t at = 0; at < samples.size(); at += fill_samples) {
            if (!out->write(samples.subspan(
                    at, std::min<std::size_t>(fill_samples, samples.size() - at)))) {
                return fail(tool_error::unwritable_file, req.out.string());
            }
        }
        rendered += fill_samples;
    }
    if (!out->finish()) {
        return fail(tool_error::unwritable_file, req.out.string());
    }
    if (req.events) {
        log.out.flush();
        if (!log.out) {
            return fail(tool_error::unwritable_file, req.events->string());
        }
    }
    return exit_ok;
}

int render_main(const std::vector<std::string>& in) {
    std::vector<std::string> args = in;
    bool missing = false;
    auto start = take_option(args, "--start", missing);
    auto seconds = take_option(args, "--seconds", missing);
    auto out = take_option(args, "--out", missing);
    auto events = take_option(args, "--events", missing);
    auto rate_text = take_option(args, "--rate", missing);
    if (missing || !start || !seconds || !out || args.size() != 1) {
        return fail(tool_error::usage, usage_text);
    }
    render_request req;
    req.dir = args[0];
    req.out = *out;
    if (events) {
        req.events = *events;
    }
    if (rate_text) {
        req.rate = feed_rate_named(*rate_text);
        if (!req.rate) {
            return fail(tool_error::bad_value,
                        "--rate " + *rate_text + " (" + feed_rates_text + ")");
        }
    }
    auto epoch = parse_integer(*start, INT32_MIN, INT32_MAX);
    if (!epoch) {
        return fail(tool_error::bad_number, *start);
    }
    req.start = static_cast<std::int32_t>(*epoch);
    auto n = parse_integer(*seconds, 0, is_wav(req.out) ? max_wav_seconds : INT32_MAX);
    if (!n) {
        return fail(tool_error::bad_number, *seconds);
    }
    req.seconds = *n;
    if (int rc = check_installation(req.dir); rc != exit_ok) {
        return rc;
    }
    return render(req);
}

const tool_command render_cmd{"render", usage_text, render_main};

} // namespace

} // namespace qorlum::tool
