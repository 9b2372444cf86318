// How the pack builder levels one sound: the loudness it aims at, the gain and limiting that
// get it there without passing the peak limit, and the passes over the audio file that
// measure, try and finally convert it to 8 bits, a block at a time.
//
// Speech (messages) aims at -16 LUFS and music (background and linked) at -20 LUFS unless the
// manifest says otherwise; every levelled sound keeps its true peak at or under -1 dBTP after
// 8-bit conversion. "keep" converts the sound as it is, by plain rounding.
#pragma once

#include "audio_input.h"
#include "loudness_meter.h"
#include "resampled_copy.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace qorlum::builder {

enum class sound_kind { speech, music };

inline constexpr double speech_target = -16.0;
inline constexpr double music_target = -20.0;
inline constexpr double peak_limit = -1.0;  // dBTP of the 8-bit result
inline constexpr double min_target = -40.0; // the loudness a manifest may ask for
inline constexpr double max_target = -6.0;

struct level_target {
    bool keep = false; // convert as it is, no levelling and no dither
    double lufs = 0;
};

level_target default_target(sound_kind kind);

// What the first pass over a file found: its length at the pack's rate and the loudness of
// the part that is stored (the first `stored` samples).
struct sound_survey {
    std::uint64_t samples = 0; // the whole file, resampled
    signal::loudness level;    // of the stored part
    // The samples as read, when the survey kept them: the conversion reads them from there.
    std::shared_ptr<resampled_copy> copy;
};

using progress_fn = std::function<void(double fraction)>;

// Reads the file once. `stored`: how many samples the pack keeps (nothing: all of them).
// `stop`, when given and set meanwhile, ends the reading early with an error (the survey is
// not needed any more). `keep`, when given, gets every block read, for the conversion.
std::variant<sound_survey, signal::audio_error>
survey_sound(const std::filesystem::path& path, std::optional<std::uint64_t> stored,
             const progress_fn& progress, const std::atomic<bool>* stop = nullptr,
             std::shared_ptr<resampled_copy> keep = nullptr);

// What kept a sound's gain under the one its target asked for.
enum class gain_hold {
    none,
    gain_cap, // the most gain the builder gives (max_gain)
    peak,     // its peak, with the limiter as deep as it may go (max_limiting)
};

inline constexpr double min_loudness_seconds = 0.4; // one gating block of the meter
inline constexpr double loudness_floor = -70.0;     // LUFS; the meter's absolute gate
inline constexpr double max_gain = 40.0;    // dB; beyond it mostly the recording's noise rises
inline constexpr double max_limiting = 6.0; // dB; deeper limiting would be heard on speech

// The decision for one sound and what came of it, for the build's report.
struct level_report {
    level_target target;
    signal::loudness before;
    signal::loudness after; // of the 8-bit result
    double seconds = 0;     // the stored length
    double gain_db = 0;
    double wanted_gain_db = 0; // what the target asked for
    gain_hold held = gain_hold::none;
    bool limiter = false;         // the limiter ran
    double deepest_db = 0;        // its deepest gain reduction (negative or 0)
    double limited_share = 0;     // share of samples it turned down by 0.1 dB or more
    bool short_of_target = false; // ended more than 0.5 LU under the target
    bool unmeasured = false;      // too short or silent for a loudness: gain 0, peak held
    double noise_db = -HUGE_VAL;  // RMS of what the 8-bit conversion added, dBFS
};

// Where converted samples go; false when they could not be stored.
using sample_out = std::function<bool(std::span<const std::int8_t>)>;

// Levels and converts the first `stored` samples of the file into `out`, deciding the gain
// from the survey (trying it on the file again while the limiter costs loudness). The file is
// read from the survey's copy when it kept one.
std::variant<level_report, signal::audio_error>
convert_sound(const std::filesystem::path& path, std::uint64_t stored, const sound_survey& survey,
              level_target target, const sample_out& out, const progress_fn& progress);

} // namespace qorlum::builder
