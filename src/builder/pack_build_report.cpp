/*
 * Formats finished measurements as single lines of text, without measuring or printing anything
 * itself. The line for a sound is put together from left to right out of its level_report, and the
 * helpers supply the levels and the reason a target was missed or a loudness could not be taken.
 * Fixed buffers hold formatted figures, while names and paths of unknown length are appended as
 * strings.
 */
#include "pack_build_report.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace qorlum::builder {

namespace {

// One decimal and the unit, with a plus sign on request: 10.8 gives "+10.8 dB". A value that is
// not finite, such as the level of silence, is written as "-inf" so that the text does not depend
// on how printf spells it.
std::string number(double v, const char* unit, bool sign = false) {
    if (!std::isfinite(v)) {
        std::string text = "-inf ";
        text += unit;
        return text;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, sign ? "%+.1f %s" : "%.1f %s", v, unit);
    return buf;
}

std::string levels(const signal::loudness& l) {
    return (l.measured() ? number(l.integrated, "LUFS") : std::string("unmeasured")) + ", peak " +
           number(l.true_peak, "dBTP");
}

// Why a sound kept its level: the figure that shows it.
std::string unmeasured_cause(const level_report& r) {
    // Silence is tested before the length, so a short silent sound is reported as silent. Once
    // both are ruled out, the loudness floor is the cause that remains.
    if (!std::isfinite(r.before.sample_peak)) {
        return "digital silence";
    }
    char buf[96];
    if (r.seconds < min_loudness_seconds) {
        std::snprintf(buf, sizeof buf, "%.2f s, a loudness needs %.1f s", r.seconds,
                      min_loudness_seconds);
    } else {
        std::snprintf(buf, sizeof buf, "under %.0f LUFS, the meter's floor", loudness_floor);
    }
    return buf;
}

// What held a sound short of its target, with its figure.
std::string short_cause(const level_report& r) {
    char buf[160] = "";
    // Each case shows the figure that limited the gain. With no hold recorded, the gap itself is
    // given: a target of -16.0 and a result of -17.5 read as 1.5 LU.
    switch (r.held) {
    case gain_hold::gain_cap:
        std::snprintf(buf, sizeof buf,
                      "short of the target: the gain stops at its cap of %+.1f dB (%+.1f dB "
                      "needed)",
                      max_gain, r.wanted_gain_db);
        break;
    case gain_hold::peak:
        // No gain "needed" here: the limiter takes loudness off, so it would take more than
        // the difference to the target, and how much more is what the trials could not reach.
        std::snprintf(buf, sizeof buf,
                      "short of the target: its peak of %.1f dBTP allows %+.1f dB with the "
                      "limiter at its %.1f dB limit",
                      r.before.true_peak, r.gain_db, max_limiting);
        break;
    case gain_hold::none:
        std::snprintf(buf, sizeof buf, "short of the target by %.1f LU",
                      r.target.lufs - r.after.integrated);
        break;
    }
    return buf;
}

} // namespace

// `made.job` is dereferenced without a test, so it must point to a job that is still alive.
std::string sound_report_line(const made_sound& made) {
    const sound_job& job = *made.job;
    const level_report& r = made.report;
    std::string line = job.name + (job.kind == sound_kind::speech ? " (speech" : " (music");
    line += r.target.keep ? ", kept): " : ", " + number(r.target.lufs, "LUFS") + "): ";
    line += levels(r.before) + " -> " + levels(r.after);
    // A sound told to keep its level has no target, so gain and limiter are left out; the noise
    // figure below is given either way.
    if (!r.target.keep) {
        line += "; gain " + number(r.gain_db, "dB", true);
        if (r.limiter) {
            char buf[96];
            // The share is a fraction and is shown as a percentage: 0.034 becomes 3.4%.
            std::snprintf(buf, sizeof buf, ", limiter worked (down to %.1f dB, %.1f%% of samples)",
                          r.deepest_db, 100.0 * r.limited_share);
            line += buf;
        } else {
            line += ", limiter off";
        }
    }
    line += "; 8-bit noise " + number(r.noise_db, "dBFS");
    // An unmeasured sound has no loudness to compare with a target, so this reason takes
    // precedence over falling short.
    if (r.unmeasured) {
        line +=
            "; too short or silent for a loudness: kept at its level (" + unmeasured_cause(r) + ")";
    } else if (r.short_of_target) {
        line += "; " + short_cause(r);
    }
    if (made.stored_before) {
        line += "; the same sound is already in the pack";
    }
    return line;
}

std::string summary_line(std::size_t entries, std::size_t sounds, std::uint64_t bytes,
                         double seconds, const std::string& output, std::size_t from_cache) {
    char buf[160];
    // Only the numbers go through the fixed buffer. The output path is appended afterwards, as a
    // long one would be cut off there.
    std::snprintf(buf, sizeof buf, "pack build: %zu entries, %zu sounds, %llu bytes in %.1f s -> ",
                  entries, sounds, static_cast<unsigned long long>(bytes), seconds);
    std::string line = buf;
    line += output;
    if (from_cache > 0) {
        line += "; " + std::to_string(from_cache) + " from the sound cache";
    }
    return line;
}

} // namespace qorlum::builder
