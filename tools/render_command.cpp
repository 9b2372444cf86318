// qorlum-tool render DIR --start EPOCH --seconds N --out FILE [--events FILE.jsonl]: the
// programme of an installation as the wave output would play it, written to a file.
//
// The installation is only read: the state is loaded (its reclaim runs in memory on a fresh
// program, where nothing is marked in use, so it deletes nothing) and never saved, and the
// audio files are opened for reading.
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "library/raw_file.h"
#include "library/state_file.h"
#include "playback/sequencer.h"
#include "program.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <optional>
#include <string>

namespace qorlum::tool {

namespace {

constexpr std::int64_t rate = 11025;
// A WAV file's sizes are 32-bit: its data must stay below 4 GiB with the header.
constexpr std::int64_t max_wav_seconds = (0xFFFFFFFFLL - 36) / (2 * rate);

const char* const usage_text = "render DIR --start EPOCH --seconds N --out FILE [--events FILE]";

bool is_wav(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".wav";
}

void put_le(std::uint8_t* at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The 44-byte header of a PCM WAV file: mono, 16-bit, 11025 samples per second.
std::array<std::uint8_t, 44> wav_header(std::uint32_t samples) {
    std::array<std::uint8_t, 44> h{};
    const std::uint32_t data = samples * 2;
    std::copy_n("RIFF", 4, h.begin());
    put_le(&h[4], 36 + data, 4);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put_le(&h[16], 16, 4);       // format chunk size
    put_le(&h[20], 1, 2);        // PCM
    put_le(&h[22], 1, 2);        // one channel
    put_le(&h[24], rate, 4);     // samples per second
    put_le(&h[28], rate * 2, 4); // bytes per second
    put_le(&h[32], 2, 2);        // bytes per frame
    put_le(&h[34], 16, 2);       // bits per sample
    std::copy_n("data", 4, h.begin() + 36);
    put_le(&h[40], data, 4);
    return h;
}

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
};

int render(const render_request& req) {
    raw_file out = raw_file::create(req.out);
    if (!out) {
        return fail(tool_error::unwritable_file, req.out.string());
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

    if (is_wav(req.out) && !out.write_all(wav_header(static_cast<std::uint32_t>(log.total)))) {
        return fail(tool_error::unwritable_file, req.out.string());
    }
    std::array<std::int16_t, fill_samples> buffer{};
    std::array<std::uint8_t, 2 * fill_samples> bytes{};
    std::int64_t rendered = 0;
    while (rendered < log.total) {
        clock_update(p.clock, add_wrapping(req.start, static_cast<std::int32_t>(rendered / rate)));
        log.base = rendered;
        buffer_fill(p, buffer);
        const auto keep =
            static_cast<std::size_t>(std::min<std::int64_t>(fill_samples, log.total - rendered));
        for (std::size_t i = 0; i < keep; ++i) {
            put_le(&bytes[2 * i], static_cast<std::uint16_t>(buffer[i]), 2);
        }
        if (!out.write_all({bytes.data(), 2 * keep})) {
            return fail(tool_error::unwritable_file, req.out.string());
        }
        rendered += fill_samples;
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
    if (missing || !start || !seconds || !out || args.size() != 1) {
        return fail(tool_error::usage, usage_text);
    }
    render_request req;
    req.dir = args[0];
    req.out = *out;
    if (events) {
        req.events = *events;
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
