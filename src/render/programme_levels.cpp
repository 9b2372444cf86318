/*
 * Sorts the programme's samples into music alone, music under speech and the speech itself, and
 * reports how loud each is. add cuts every buffer into runs that lie in one minute and are wholly
 * with or without a message; feed passes a run to the minute's meter and to the whole render's.
 * end_minute prints a row and starts fresh minute meters, and finish closes the last minute and
 * writes the totals. Buffers must arrive in order and without gaps, because the minute, the next
 * message and the start of the running silence carry over from call to call.
 */
#include "programme_levels.h"

#include <ebur128.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace qorlum::render {

namespace {

constexpr std::int64_t rate = 11025;
constexpr std::int64_t minute_samples = 60 * rate;
// libebur128 gates in blocks of 400 ms: less than that of a part has no loudness.
constexpr std::int64_t shortest_measured = 4 * rate / 10;

// ebur128_destroy takes the address of a pointer and nulls what it finds there; here that is only
// the parameter's own copy.
struct state_free {
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};
using state_ptr = std::unique_ptr<ebur128_state, state_free>;

state_ptr new_state(int mode) {
    return state_ptr(ebur128_init(1, static_cast<unsigned long>(rate), mode));
}

// The integrated loudness of what a meter was fed, as the report prints it.
std::string loudness_text(ebur128_state* s, std::int64_t fed) {
    // 4409 samples print a dash; 4410 fill the first block and are measured.
    if (fed < shortest_measured) {
        return "-";
    }
    double lufs = 0;
    // When no block passes the gate the library reports minus infinity, which the finite test
    // catches.
    if (ebur128_loudness_global(s, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs)) {
        return "silent";
    }
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%.1f", lufs);
    return text.data();
}

std::string clock_text(std::int64_t epoch) {
    const auto t = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&t, &local);
    std::array<char, 24> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    return text.data();
}

// Whole seconds, the rest dropped: 41068125 samples are 3725 s, printed as 1:02:05.
std::string offset_text(std::int64_t samples) {
    const std::int64_t s = samples / rate;
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text.data();
}

// Pads on the left. A text as wide as its column or wider still gets one space, so neighbours
// cannot run together.
std::string column(const std::string& text, std::size_t width) {
    return std::string(text.size() < width ? width - text.size() : 1, ' ') + text;
}

} // namespace

struct levels_meter::meters {
    // Per part: the running minute's meter, and one for the whole render that keeps a
    // histogram of fixed size however long the render is.
    std::array<state_ptr, part_count> minute;
    std::array<state_ptr, part_count> whole;
    // Samples fed to the meter of the same index, by which loudness_text tells too little sound
    // from silence.
    std::array<std::int64_t, part_count> minute_fed{};
    std::array<std::int64_t, part_count> whole_fed{};
    std::vector<float> scratch;
};

levels_meter::levels_meter(std::ostream& out, std::int32_t start)
    : out_(out), start_(start), meters_(std::make_unique<meters>()) {
    for (int i = 0; i < part_count; ++i) {
        meters_->minute[i] = new_state(EBUR128_MODE_I);
        meters_->whole[i] = new_state(EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    }
    out_ << "loudness in LUFS (EBU R 128), per minute from " << clock_text(start_) << '\n'
         << "minute  clock     music alone  under speech  speech\n";
}

// Defaulted here because meters is incomplete in the header and unique_ptr could not delete it
// there.
levels_meter::~levels_meter() = default;

// ebur128_init gives null on failure. Ask this before the first add, since feed hands the pointers
// straight to the library.
bool levels_meter::ready() const {
    for (int i = 0; i < part_count; ++i) {
        if (!meters_->minute[i] || !meters_->whole[i]) {
            return false;
        }
    }
    return true;
}

void levels_meter::feed(part which, std::span<const float> samples) {
    ebur128_add_frames_float(meters_->minute[which].get(), samples.data(), samples.size());
    ebur128_add_frames_float(meters_->whole[which].get(), samples.data(), samples.size());
    meters_->minute_fed[which] += static_cast<std::int64_t>(samples.size());
    meters_->whole_fed[which] += static_cast<std::int64_t>(samples.size());
}

void levels_meter::end_minute() {
    const std::time_t t = static_cast<std::time_t>(start_ + minute_ * 60);
    std::tm local{};
    localtime_r(&t, &local);
    std::array<char, 8> hm{};
    std::strftime(hm.data(), hm.size(), "%H:%M", &local);
    meters& m = *meters_;
    out_ << column(std::to_string(minute_), 6) << "  " << hm.data()
         << column(loudness_text(m.minute[music_alone].get(), m.minute_fed[music_alone]), 14)
         << column(loudness_text(m.minute[under_speech].get(), m.minute_fed[under_speech]), 14)
         << column(loudness_text(m.minute[speech].get(), m.minute_fed[speech]), 8) << '\n';
    // A new meter needs a zero count with it: with a large old count, a part not heard in the next
    // minute would print silent instead of a dash.
    for (int i = 0; i < part_count; ++i) {
        m.minute[i] = new_state(EBUR128_MODE_I);
        m.minute_fed[i] = 0;
    }
    ++minute_;
}

// music must be at least as long as mix, since both are read at the same positions. Between calls
// messages may grow at its end but must not lose or reorder entries, because next_message_ is an
// index into it.
void levels_meter::add(std::int64_t at, std::span<const std::int16_t> mix,
                       std::span<const std::int16_t> music,
                       const std::vector<message_mark>& messages) {
    std::vector<float>& f = meters_->scratch;
    std::size_t i = 0;
    while (i < mix.size()) {
        const std::int64_t s = at + static_cast<std::int64_t>(i);
        // A single test is enough, because runs stop at the minute's end and s lands exactly on
        // it: sample 661500 closes minute 0.
        if (s >= (minute_ + 1) * minute_samples) {
            end_minute();
        }
        while (next_message_ < messages.size() && messages[next_message_].end <= s) {
            ++next_message_;
        }
        const bool covered = next_message_ < messages.size() && messages[next_message_].start <= s;
        // The run of samples with one part (speech or not) within one minute.
        std::int64_t run_end =
            std::min(at + static_cast<std::int64_t>(mix.size()), (minute_ + 1) * minute_samples);
        if (covered) {
            run_end = std::min(run_end, messages[next_message_].end);
        } else if (next_message_ < messages.size()) {
            run_end = std::min(run_end, messages[next_message_].start);
        }
        // At least 1, since each bound above lies past s, so the loop moves on. A buffer of 1000
        // samples at 661000, with a long message from 661200, gives 200 samples of music alone,
        // 300 under speech up to the minute's end at 661500, and 500 under speech in minute 1.
        const auto n = static_cast<std::size_t>(run_end - s);
        f.resize(n);
        if (covered) {
            for (std::size_t k = 0; k < n; ++k) {
                f[k] = static_cast<float>(music[i + k]) / 32768.0f;
            }
            feed(under_speech, f);
            for (std::size_t k = 0; k < n; ++k) {
                // The subtraction is done in int, so it cannot overflow 16 bits; the result may
                // pass full scale, up to just under 2.0.
                f[k] = static_cast<float>(mix[i + k] - music[i + k]) / 32768.0f;
            }
            feed(speech, f);
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                f[k] = static_cast<float>(mix[i + k]) / 32768.0f;
            }
            feed(music_alone, f);
        }
        i += n;
    }
    // quiet_from_ is the sample after the last loud one, kept over buffers so a silence may span
    // them. With quiet_from_ at 1000, a loud sample at 23050 ends 22050 quiet ones, which is not
    // enough; one at 23051 records 22051.
    for (std::size_t k = 0; k < mix.size(); ++k) {
        const std::int64_t s = at + static_cast<std::int64_t>(k);
        if (std::abs(mix[k]) > silence_threshold) {
            if (s - quiet_from_ > silence_samples) {
                silences_.push_back({quiet_from_, s - quiet_from_});
            }
            quiet_from_ = s + 1;
        }
    }
    end_ = at + static_cast<std::int64_t>(mix.size());
}

void levels_meter::finish() {
    // add closes a minute only when a later sample arrives, so even a render of exactly 661500
    // samples gets its row here. An empty render gets none.
    if (end_ > minute_ * minute_samples) {
        end_minute();
    }
    // No loud sample ends a silence that lasts to the end of the render, so it is recorded here. A
    // second call would record it again.
    if (end_ - quiet_from_ > silence_samples) {
        silences_.push_back({quiet_from_, end_ - quiet_from_});
    }
    meters& m = *meters_;
    out_ << "whole render: music alone "
         << loudness_text(m.whole[music_alone].get(), m.whole_fed[music_alone])
         << ", music under speech "
         << loudness_text(m.whole[under_speech].get(), m.whole_fed[under_speech]) << ", speech "
         << loudness_text(m.whole[speech].get(), m.whole_fed[speech]) << '\n';

    double voice = 0;
    double bed = 0;
    // The same conditions as in loudness_text, but the number is kept for the difference below.
    const bool has_voice =
        m.whole_fed[speech] >= shortest_measured &&
        ebur128_loudness_global(m.whole[speech].get(), &voice) == EBUR128_SUCCESS &&
        std::isfinite(voice);
    const bool has_bed =
        m.whole_fed[under_speech] >= shortest_measured &&
        ebur128_loudness_global(m.whole[under_speech].get(), &bed) == EBUR128_SUCCESS &&
        std::isfinite(bed);
    out_ << "speech to music while messages play: ";
    if (!has_voice) {
        out_ << "no speech was measured\n";
    } else if (!has_bed) {
        out_ << "no music under the speech (silent)\n";
    } else {
        std::array<char, 16> text{};
        // Speech at -18.0 LUFS over music at -30.5 prints as +12.5.
        std::snprintf(text.data(), text.size(), "%+.1f", voice - bed);
        out_ << text.data() << " LU\n";
    }

    if (silences_.empty()) {
        out_ << "silence longer than 2 seconds: none\n";
        return;
    }
    out_ << "silence longer than 2 seconds: " << silences_.size()
         << (silences_.size() == 1 ? " stretch\n" : " stretches\n");
    for (const silence_mark& q : silences_) {
        std::array<char, 16> length{};
        std::snprintf(length.data(), length.size(), "%.1f",
                      static_cast<double>(q.length) / static_cast<double>(rate));
        out_ << "  at " << offset_text(q.start) << " (" << clock_text(start_ + q.start / rate)
             << ") for " << length.data() << " s\n";
    }
}

} // namespace qorlum::render
