#include "sound_levels.h"

#include "background_meter.h"
#include "dither_quantizer.h"
#include "peak_limiter.h"
#include "prefetched_audio.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorlum::builder {

namespace {

// The limiter aims under the peak limit by what the dithered 8-bit conversion can add to a
// peak (a few steps of 128), so the stored sound stays at or under it.
constexpr double limiter_ceiling = -1.5;
constexpr int max_trials = 4;
constexpr double close_enough = 0.05; // LU

// Where a sound's samples are read from: its file, or the copy its survey kept.
struct sound_source {
    const std::filesystem::path& path;
    const resampled_copy* copy = nullptr;
};

// The whole stored part of a file, through `each` one block at a time.
std::optional<signal::audio_error>
read_stored(const sound_source& source, std::uint64_t stored,
            const std::function<void(std::span<const float>)>& each, const progress_fn& progress) {
    std::unique_ptr<prefetched_audio> file;
    std::optional<resampled_copy::reader> copy;
    if (source.copy != nullptr) {
        copy.emplace(*source.copy);
    } else {
        auto opened = prefetched_audio::open(source.path);
        if (auto* err = std::get_if<signal::audio_error>(&opened)) {
            return *err;
        }
        file = std::move(std::get<std::unique_ptr<prefetched_audio>>(opened));
    }
    std::vector<float> block;
    std::uint64_t done = 0;
    while (done < stored) {
        if (copy) {
            if (!copy->next(block)) {
                return signal::audio_error{"the copy of its samples could not be read back"};
            }
        } else if (auto err = file->next(block)) {
            return err;
        }
        if (block.empty()) {
            break;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), stored - done));
        each(std::span<const float>(block.data(), n));
        done += n;
        if (progress) {
            progress(static_cast<double>(done) / static_cast<double>(stored));
        }
    }
    if (done < stored) {
        return signal::audio_error{"the file gave fewer samples on a second reading"};
    }
    return std::nullopt;
}

// Gain, then the limiter when it is needed, over blocks.
class level_chain {
public:
    level_chain(double gain_db, bool limit) : gain_(static_cast<float>(signal::from_db(gain_db))) {
        if (limit) {
            limiter_.emplace(signal::from_db(limiter_ceiling));
        }
    }
    void process(std::span<const float> in, std::vector<float>& out) {
        out.clear();
        gained_.resize(in.size());
        std::transform(in.begin(), in.end(), gained_.begin(), [&](float x) { return x * gain_; });
        if (limiter_) {
            limiter_->process(gained_, out);
        } else {
            out.swap(gained_);
        }
    }
    void flush(std::vector<float>& out) {
        out.clear();
        if (limiter_) {
            limiter_->flush(out);
        }
    }
    const std::optional<signal::peak_limiter>& limiter() const { return limiter_; }

private:
    float gain_;
    std::optional<signal::peak_limiter> limiter_;
    std::vector<float> gained_;
};

// The loudness the chain gives the stored part, before 8-bit conversion.
std::variant<double, signal::audio_error> try_gain(const sound_source& path, std::uint64_t stored,
                                                   double gain_db) {
    level_chain chain(gain_db, true);
    signal::loudness_meter meter;
    std::vector<float> out;
    auto err = read_stored(path, stored,
                           [&](std::span<const float> in) {
                               chain.process(in, out);
                               meter.add(out);
                           },
                           {});
    if (err) {
        return *err;
    }
    chain.flush(out);
    meter.add(out);
    return meter.result().integrated;
}

struct level_plan {
    double gain_db = 0;
    double wanted_db = 0;
    gain_hold held = gain_hold::none;
    bool limit = false;
    bool unmeasured = false;
};

std::variant<level_plan, signal::audio_error> plan_levels(const sound_source& path,
                                                          std::uint64_t stored,
                                                          const signal::loudness& before,
                                                          double target) {
    level_plan plan;
    if (!before.measured()) {
        // Too short for a loudness (under 0.4 s) or silent: kept at its level, but its peak
        // is held like every other sound's.
        plan.unmeasured = true;
        plan.limit = before.true_peak > limiter_ceiling;
        return plan;
    }
    plan.wanted_db = target - before.integrated;
    if (plan.wanted_db > max_gain) {
        plan.held = gain_hold::gain_cap;
    }
    const double wanted = std::min(plan.wanted_db, max_gain);
    plan.gain_db = wanted;
    if (before.true_peak + wanted <= limiter_ceiling) {
        return plan;
    }
    plan.limit = true;
    // A sound that needs more limiting than max_limiting is raised only as far as that allows.
    const double cap = limiter_ceiling + max_limiting - before.true_peak;
    if (plan.gain_db >= cap) {
        plan.gain_db = cap;
        plan.held = gain_hold::peak;
        return plan;
    }
    // The limiter takes some loudness off the peaks: try the gain and make up what it took,
    // as far as the deepest limiting allowed.
    for (int i = 0; i < max_trials; ++i) {
        auto tried = try_gain(path, stored, plan.gain_db);
        if (auto* err = std::get_if<signal::audio_error>(&tried)) {
            return *err;
        }
        const double missing = target - std::get<double>(tried);
        if (!std::isfinite(missing) || std::abs(missing) < close_enough) {
            break;
        }
        plan.gain_db += missing;
        if (plan.gain_db >= cap) {
            plan.gain_db = cap;
            plan.held = gain_hold::peak;
            break;
        }
    }
    return plan;
}

} // namespace

level_target default_target(sound_kind kind) {
    return {false, kind == sound_kind::speech ? speech_target : music_target};
}

std::variant<sound_survey, signal::audio_error> survey_sound(const std::filesystem::path& path,
                                                             std::optional<std::uint64_t> stored,
                                                             const progress_fn& progress,
                                                             const std::atomic<bool>* stop,
                                                             std::shared_ptr<resampled_copy> keep) {
    auto opened = prefetched_audio::open(path);
    if (auto* err = std::get_if<signal::audio_error>(&opened)) {
        return *err;
    }
    auto& reader = *std::get<std::unique_ptr<prefetched_audio>>(opened);
    sound_survey s;
    signal::loudness_meter meter;
    std::vector<float> block;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            return signal::audio_error{"the survey was stopped"};
        }
        if (auto err = reader.next(block)) {
            return *err;
        }
        if (block.empty()) {
            break;
        }
        const std::uint64_t limit = stored.value_or(UINT64_MAX);
        // Every block the stored part reaches into, as the conversion would read them.
        if (keep && s.samples < limit && !keep->add(block)) {
            keep.reset(); // no room for it: the conversion reads the file again
        }
        if (s.samples < limit) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), limit - s.samples));
            meter.add(std::span<const float>(block.data(), n));
        }
        s.samples += block.size();
        if (progress) {
            progress(0); // the length is not known before the end
        }
    }
    if (s.samples == 0) {
        return signal::audio_error{"no audio in the file"};
    }
    s.level = meter.result();
    s.copy = std::move(keep);
    return s;
}

std::variant<level_report, signal::audio_error>
convert_sound(const std::filesystem::path& path, std::uint64_t stored, const sound_survey& survey,
              level_target target, const sample_out& out, const progress_fn& progress) {
    const sound_source source{path,
                              survey.copy && survey.copy->usable() ? survey.copy.get() : nullptr};
    level_report report;
    report.target = target;
    report.before = survey.level;
    report.seconds = static_cast<double>(stored) / signal::pack_sample_rate;
    background_meter after; // measures the 8-bit result while the next block is made
    std::vector<std::int8_t> bytes;
    bool stored_ok = true;
    auto put = [&](std::span<const std::int8_t> b) {
        after.add(b);
        if (stored_ok && !b.empty()) {
            stored_ok = out(b);
        }
    };
    std::optional<signal::audio_error> err;
    if (target.keep) {
        double error_energy = 0;
        err = read_stored(
            source, stored,
            [&](std::span<const float> in) {
                bytes.resize(in.size());
                std::transform(in.begin(), in.end(), bytes.begin(), signal::plain_8bit);
                for (std::size_t i = 0; i < in.size(); ++i) {
                    const double e = bytes[i] - static_cast<double>(in[i]) * 127.0;
                    error_energy += e * e;
                }
                put(bytes);
            },
            progress);
        report.noise_db =
            signal::to_db(std::sqrt(error_energy / static_cast<double>(stored)) / 127.0);
    } else {
        auto planned = plan_levels(source, stored, survey.level, target.lufs);
        if (auto* e = std::get_if<signal::audio_error>(&planned)) {
            return *e;
        }
        const level_plan plan = std::get<level_plan>(planned);
        report.gain_db = plan.gain_db;
        report.wanted_gain_db = plan.wanted_db;
        report.held = plan.held;
        report.unmeasured = plan.unmeasured;
        level_chain chain(plan.gain_db, plan.limit);
        signal::dither_quantizer quantizer(true);
        std::vector<float> levelled;
        auto convert = [&](const std::vector<float>& in) {
            bytes.clear();
            quantizer.process(in, bytes);
            put(bytes);
        };
        err = read_stored(
            source, stored,
            [&](std::span<const float> in) {
                chain.process(in, levelled);
                convert(levelled);
            },
            progress);
        if (!err) {
            chain.flush(levelled);
            convert(levelled);
            bytes.clear();
            quantizer.flush(bytes);
            put(bytes);
        }
        report.noise_db = quantizer.noise_db();
        if (chain.limiter()) {
            report.limiter = true;
            report.deepest_db = signal::to_db(chain.limiter()->deepest_gain());
            report.limited_share = static_cast<double>(chain.limiter()->limited_samples()) /
                                   static_cast<double>(stored);
        }
    }
    if (err) {
        return *err;
    }
    if (!stored_ok) {
        return signal::audio_error{"the converted sound could not be written"};
    }
    report.after = after.result();
    // Said when the result stays audibly under the target, whatever the plan expected; the
    // report names what held the gain back, when something did.
    report.short_of_target =
        !target.keep && !report.unmeasured && report.after.integrated < target.lufs - 0.5;
    return report;
}

} // namespace qorlum::builder
