// qorlum-tool render: the programme of an installation as the wave output would play it, written to
// a sound file, drawn as a picture or measured. With --rate the sound file is resampled as `serve
// --stdout` resamples the live programme, for a telephone system that plays files.
//
// The installation is only read: the state is loaded (its reclaim runs in memory on a fresh
// program, where nothing is marked in use, so it deletes nothing) and never saved, and the
// audio files are opened for reading.
#include "control/json_records.h"
#include "feed_resampler.h"
#include "phone_line.h"
#include "programme_levels.h"
#include "programme_marks.h"
#include "programme_timeline.h"
#include "sample_file.h"
#include "standard_streams.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "library/staged_file.h"
#include "model/program.h"
#include "platform/software_volume.h"
#include "playback/sequencer.h"
#include "playback/wsc.h"
#include "state/state_file.h"
#include "tool_libraries.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qorlum::tool {

namespace {

constexpr std::int64_t rate = 11025;

int render_main(const command_args& a);

// The row checks --start's range; --seconds has its range from the outputs asked for (a WAV
// file holds fewer seconds than a FLAC file), so the handler checks it.
const tool_command render_cmd{command_row{
    "render",
    {"render DIR --start TIME --seconds N --out FILE.wav|.flac|.raw [--format wav|flac|raw] "
     "[--events FILE.jsonl] [--phone | --rate 8000|11025|16000] [--at-level]",
     "render DIR --start TIME --seconds N --out - --format wav|flac|raw [--phone | --rate "
     "8000|11025|16000] [--at-level]",
     "render DIR --start TIME --seconds N [--out FILE] [--timeline FILE.svg] [--levels]"},
    "write the programme to a file, draw it, or report its levels",
    "Renders N seconds of the programme of the installation in DIR as the player would play it "
    "from TIME (16-bit mono, 11025 Hz). The installation is only read. At least one of --out, "
    "--timeline and --levels is needed. The sound is at full scale, as the messages were "
    "made; --at-level applies the stored on-hold level (settings --level) as the player's "
    "output does, so a file a telephone system plays sounds as loud as the live feed. Exit 0 "
    "when everything asked for was written; 2 otherwise.",
    {{"--start",
      "TIME",
      "the clock at the start: seconds since 1970 (play prints it), now, +N or -N with s, m, h "
      "or d, YYYY-MM-DD [HH:MM[:SS]] local time, or ISO 8601 with Z or an offset",
      value_type::time,
      INT32_MIN,
      INT32_MAX,
      {},
      false,
      true},
     {.flag = "--seconds",
      .value = "N",
      .help = "how long: seconds, or with s, m, h or d (10m, 25h); a WAV file holds at most "
              "194783 seconds at 11025 Hz, a timeline at most 86400",
      .type = value_type::duration,
      .lo = 0,
      .hi = INT32_MAX,
      .required = true},
     {"--out", "FILE",
      "the sound file: .wav and .flac through libsndfile, .raw as bare "
      "little-endian 16-bit samples; other names are refused unless --format names the kind; "
      "- writes to standard output (with --format)"},
     {"--format", "wav|flac|raw",
      "the kind of --out, whatever its name; needed for --out - (a WAV stream's header gives "
      "the length when it is known up front, otherwise 0xFFFFFFFF, read as \"to the end\")"},
     {"--at-level", "",
      "scale the sound by the stored on-hold level as the player's output does, with the same "
      "integer arithmetic",
      value_type::none},
     {"--events", "FILE.jsonl",
      "one JSON line per sequencer event: sample, state, next_state, "
      "current_message, current_music, countdown (- for standard output)"},
     {.flag = "--phone",
      .help = "write --out as a telephone line carries it: resampled to 8000 Hz, "
              "through G.711 mu-law and decoded back to 16 bits",
      .type = value_type::none,
      .excludes = "--rate"},
     {"--rate", "8000|11025|16000",
      "resample --out to this rate exactly as serve --stdout resamples the "
      "live programme, for a telephone system that plays files (not with --phone)"},
     {"--timeline", "FILE.svg",
      "draw the programme: time across, a lane for music (its height "
      "the music's gain, so ducking shows) and one for messages "
      "with their names; SVG only (- for standard output)"},
     {"--levels", "",
      "print the loudness per minute of music alone, music under speech and "
      "speech (EBU R 128, LUFS), the speech-to-music ratio while messages "
      "play, and every silence longer than two seconds",
      value_type::none}},
    {{.words = {{"DIR"}},
      .options = {"--start", "--seconds", "--out", "--format", "--at-level", "--events", "--phone",
                  "--rate", "--timeline", "--levels"},
      .local = render_main}}}};

struct render_request {
    std::filesystem::path dir;
    std::int32_t start = 0;
    std::int64_t seconds = 0;
    std::optional<std::filesystem::path> out;
    bool out_is_stream = false; // --out -: standard output
    sample_file_kind kind = sample_file_kind::wav;
    bool at_level = false; // the stored on-hold level applied, as the output applies it
    std::optional<std::filesystem::path> events;
    std::optional<std::filesystem::path> timeline;
    bool phone = false;
    std::optional<int> rate; // --rate: resampled as the feed to standard output is
    bool levels = false;
};

// What one program's sequencer steps tell: the event lines and the marks of the programme.
// `base` is the number of samples rendered before the running buffer fill, `total` the samples
// the render covers (steps past them shaped nothing).
struct render_watch {
    const program* p = nullptr;
    std::ostream* log = nullptr;
    programme_marks marks;
    std::int64_t base = 0;
    std::int64_t total = 0;

    static void observe(void* context, const sequencer_event& e) {
        auto& w = *static_cast<render_watch*>(context);
        const std::int64_t sample = e.start ? 0 : w.base + e.offset;
        if (!e.start && sample >= w.total) {
            return;
        }
        if (w.log) {
            nlohmann::ordered_json line = {
                {"sample", sample},
                {"state", e.start ? "START" : phase_name(e.state)},
                {"next_state", phase_name(e.next_state)},
                {"current_message", e.current_message},
                {"current_music", e.current_music},
                {"countdown", e.countdown},
            };
            *w.log << line.dump() << '\n';
        }
        w.mark(e, sample);
    }

    void mark(const sequencer_event& e, std::int64_t sample) {
        using enum sequencer_phase;
        if (!e.start && e.state == DUCKING && e.next_state == MESSAGE) {
            const mes_blk& m = p->messages.items[static_cast<std::size_t>(e.current_message)];
            marks.messages.push_back({sample, sample + static_cast<std::int64_t>(m.length),
                                      e.current_message, latin1_to_utf8(m.name_text())});
        }
        // The music changes at the start and in the three steps that open or close it.
        if (e.start || e.state == NEXT_MUSIC || e.state == LINKED_MUSIC || e.state == NO_MUSIC) {
            std::string label;
            if (p->music.file) {
                label = e.state == LINKED_MUSIC && e.next_state == MUSIC
                            ? "linked " +
                                  std::to_string(
                                      p->messages.items[static_cast<std::size_t>(e.current_message)]
                                          .music_link)
                            : "music " + std::to_string(e.current_music);
            }
            marks.musics.push_back({sample, label});
        }
    }
};

// Mutes the voice of the program it watches as each message starts: its output is then the
// music alone, ducked as under the real voice, while its sequencer runs exactly as the other's.
void mute_voice(void* context, const sequencer_event& e) {
    if (!e.start && e.state == sequencer_phase::DUCKING &&
        e.next_state == sequencer_phase::MESSAGE) {
        static_cast<program*>(context)->voice.remaining = 0;
    }
}

// The samples as the output plays them at `volume` (software_volume.h), in place.
void at_volume(std::array<std::int16_t, fill_samples>& samples, std::uint16_t volume) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
    apply_volume(bytes, bytes, samples.size() * 2, 16, volume);
}

// The clock as the player has it when started at EPOCH: its process-start refresh reads EPOCH,
// so the day number is EPOCH's whatever the wall clock says while the tool runs.
void clock_at(program& p, const render_request& req, std::int64_t rendered) {
    clock_update(p.clock, add_wrapping(req.start, static_cast<std::int32_t>(rendered / rate)));
}

int render(const render_request& req) {
    std::optional<sample_file> out;
    const int out_rate = req.phone ? phone_rate : req.rate.value_or(static_cast<int>(rate));
    const std::int64_t total = req.seconds * rate;
    // FLAC for standard output is made whole in a private directory, then copied out.
    const bool streamed_flac = req.out_is_stream && req.kind == sample_file_kind::flac;
    const std::optional<private_temp_dir> flac_scratch =
        streamed_flac ? private_temp_dir::make() : std::optional<private_temp_dir>{};
    if (streamed_flac && !flac_scratch) {
        return fail(error_code::unwritable_file,
                    "a temporary directory for the FLAC file (check TMPDIR)");
    }
    if (req.out) {
        std::string why;
        // Only the programme's own rate gives a count known before the first sample.
        const bool count_known = !req.phone && out_rate == rate;
        auto made =
            flac_scratch
                ? sample_file::create(flac_scratch->path() / "render.flac", req.kind, out_rate, why)
            : req.out_is_stream
                ? sample_file::to_stream(STDOUT_FILENO, req.kind, out_rate,
                                         count_known ? std::optional(total) : std::nullopt, why)
                : sample_file::create(*req.out, req.kind, out_rate, why);
        if (made) {
            out.emplace(std::move(*made));
        }
        if (!out) {
            return fail(error_code::unwritable_file,
                        quoted_input(req.out->string()) + (why.empty() ? "" : " (" + why + ")"));
        }
    }
    std::ofstream log_file;
    std::ostream& log = req.events && names_standard_output(req.events->string())
                            ? static_cast<std::ostream&>(std::cout)
                            : log_file;
    if (req.events && &log == &log_file) {
        log_file.open(*req.events, std::ios::binary | std::ios::trunc);
        if (!log_file) {
            return fail(error_code::unwritable_file, quoted_input(req.events->string()));
        }
    }
    std::optional<feed_resampler> resampler;
    std::vector<std::int16_t> resampled;
    if (req.rate) {
        std::string why;
        resampler = feed_resampler::make(*req.rate, why);
        if (!resampler) {
            return fail(error_code::bad_audio, "the resampler: " + why);
        }
    }
    std::optional<phone_line> line;
    if (req.phone) {
        std::string why;
        line = phone_line::create(total, why);
        if (!line) {
            return fail(error_code::bad_audio, "the resampler: " + why);
        }
    }

    const std::int32_t start = req.start;
    program p(req.dir, [start] { return start; });
    load_state(p);
    // The output's scaling at the stored level (wsc.h), or the full volume, which passes every
    // sample unchanged.
    const std::uint16_t volume = req.at_level ? mono_volume(output_volume(p.settings.on_hold_level))
                                              : mono_volume(full_volume);
    render_watch watch;
    watch.p = &p;
    watch.log = req.events ? &log : nullptr;
    watch.total = total;
    p.sequencer.observer = &render_watch::observe;
    p.sequencer.observer_context = &watch;
    playback_start(p);

    // The music alone comes from a second program over the same installation, in step.
    std::optional<program> music_only;
    std::optional<levels_meter> meter;
    if (req.levels) {
        music_only.emplace(req.dir, [start] { return start; });
        load_state(*music_only);
        music_only->sequencer.observer = &mute_voice;
        music_only->sequencer.observer_context = &*music_only;
        playback_start(*music_only);
        meter.emplace(std::cout, req.start);
        if (!meter->ready()) {
            return fail(error_code::bad_audio, "libebur128 could not set up its meters");
        }
    }

    auto write_out = [&](std::span<const std::int16_t> samples) {
        return !out || out->write(samples);
    };
    std::array<std::int16_t, fill_samples> buffer{};
    std::array<std::int16_t, fill_samples> music{};
    for (std::int64_t rendered = 0; rendered < total; rendered += fill_samples) {
        clock_at(p, req, rendered);
        watch.base = rendered;
        buffer_fill(p, buffer);
        at_volume(buffer, volume);
        const auto keep =
            static_cast<std::size_t>(std::min<std::int64_t>(fill_samples, total - rendered));
        const std::span<const std::int16_t> mix{buffer.data(), keep};
        if (req.timeline) {
            watch.marks.gains.push_back({rendered, p.music.file ? p.music.gain : 0});
        }
        if (meter) {
            clock_at(*music_only, req, rendered);
            buffer_fill(*music_only, music);
            at_volume(music, volume);
            meter->add(rendered, mix, {music.data(), keep}, watch.marks.messages);
        }
        if (line) {
            auto phoned = line->put(mix);
            if (!phoned) {
                return fail(error_code::bad_audio, "the mu-law codec of libsndfile failed");
            }
            if (!write_out(*phoned)) {
                return fail(error_code::unwritable_file, quoted_input(req.out->string()));
            }
        } else if (resampler) {
            resampled.clear();
            resampler->convert(mix, resampled);
            if (!write_out(resampled)) {
                return fail(error_code::unwritable_file, quoted_input(req.out->string()));
            }
        } else if (!write_out(mix)) {
            return fail(error_code::unwritable_file, quoted_input(req.out->string()));
        }
    }
    if (line) {
        auto rest = line->finish();
        if (!rest || !write_out(*rest)) {
            return fail(error_code::unwritable_file, quoted_input(req.out->string()));
        }
    }
    if (out && !out->finish()) {
        return fail(error_code::unwritable_file, quoted_input(req.out->string()));
    }
    if (flac_scratch && !copy_to_standard_output(flac_scratch->path() / "render.flac")) {
        return fail_advised(error_code::unwritable_file,
                            "standard output (the reader stopped, or its disk is full)");
    }
    if (req.events) {
        log.flush();
        if (!log) {
            return fail(error_code::unwritable_file, quoted_input(req.events->string()));
        }
    }
    if (req.timeline) {
        watch.marks.gains.push_back({total, p.music.file ? p.music.gain : 0});
        // A file is drawn whole, then put in place of the old one in one rename.
        std::ostringstream svg_text;
        const bool to_stdout = names_standard_output(req.timeline->string());
        std::ostream& svg = to_stdout ? static_cast<std::ostream&>(std::cout) : svg_text;
        write_timeline_svg(svg, watch.marks, req.start, total);
        svg.flush();
        const std::string drawn = svg_text.str();
        if (!svg ||
            (!to_stdout &&
             !replace_file(*req.timeline, per_process_name(*req.timeline),
                           {reinterpret_cast<const std::uint8_t*>(drawn.data()), drawn.size()}))) {
            return fail(error_code::unwritable_file, quoted_input(req.timeline->string()));
        }
    }
    if (meter) {
        meter->finish();
        std::cout.flush();
    }
    return exit_ok;
}

bool has_extension(const std::filesystem::path& path, std::string_view ext) {
    std::string e = path.extension().string();
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ext;
}

// The row checked the words: one DIR, --start within its range, --seconds given, --phone not
// with --rate; what the outputs need of each other is checked here.
int render_main(const command_args& a) {
    const auto out = a.text("--out");
    const auto events = a.text("--events");
    const auto timeline = a.text("--timeline");
    const auto rate_text = a.text("--rate");
    const auto seconds = a.text("--seconds");
    const auto format = a.text("--format");
    render_request req;
    req.at_level = a.has("--at-level");
    req.phone = a.has("--phone");
    req.levels = a.has("--levels");
    if ((!out && !timeline && !req.levels) || (req.phone && !out) || (rate_text && !out) ||
        (format && !out) || (req.at_level && !out)) {
        return fail(error_code::usage, usage_of(*a.row));
    }
    req.dir = a.words[0];
    if (out) {
        req.out = *out;
        req.out_is_stream = names_standard_output(*out);
        auto kind = format ? sample_file_kind_named(*format) : sample_file_kind_of(*req.out);
        if (format && !kind) {
            return fail(error_code::bad_value,
                        "--format " + quoted_input(*format) + " (wav, flac or raw)");
        }
        if (req.out_is_stream && !format) {
            return fail(error_code::bad_value,
                        "--out - (standard output has no name to tell the kind: give --format "
                        "wav, flac or raw)");
        }
        if (!kind) {
            return fail(error_code::bad_value,
                        "--out " + quoted_input(*out) +
                            " (the name ends in .wav, .flac or .raw, or --format names the kind)");
        }
        req.kind = *kind;
    }
    // Standard output takes one of them: the sound, the events, the picture or the levels.
    const int on_stdout = (out && names_standard_output(*out)) +
                          (events && names_standard_output(*events)) +
                          (timeline && names_standard_output(*timeline)) + req.levels;
    if (on_stdout > 1) {
        return fail(error_code::bad_value,
                    "more than one of --out -, --events -, --timeline - and --levels (each "
                    "would write to standard output)");
    }
    if (timeline) {
        if (!has_extension(*timeline, ".svg") && !names_standard_output(*timeline)) {
            return fail(error_code::bad_value,
                        "--timeline " + quoted_input(*timeline) +
                            " (the tool draws SVG only: give a name ending in .svg; an SVG "
                            "viewer or rsvg-convert makes a PNG of it)");
        }
        req.timeline = *timeline;
    }
    if (events) {
        req.events = *events;
    }
    if (rate_text) {
        req.rate = feed_rate_named(*rate_text);
        if (!req.rate) {
            return fail(error_code::bad_value,
                        "--rate " + quoted_input(*rate_text) + " (" + feed_rates_text + ")");
        }
    }
    req.start = static_cast<std::int32_t>(*a.number("--start"));
    std::int64_t longest = INT32_MAX;
    if (req.out) {
        longest =
            max_sample_file_seconds(req.kind, req.phone ? phone_rate : req.rate.value_or(rate));
    }
    if (req.timeline) {
        longest = std::min(longest, max_timeline_seconds);
    }
    auto n = parse_integer(*seconds, 0, longest);
    if (!n) {
        return fail_number("--seconds", *seconds, 0, longest);
    }
    req.seconds = *n;
    if (int rc = check_installation(req.dir); rc != exit_ok) {
        return rc;
    }
    return render(req);
}

} // namespace

} // namespace qorlum::tool
