// `resampler`: the one libsamplerate converter of the programs, mono, at a fixed ratio, with
// its state carried from one call to the next. The pack builder's reader, the stdout feed,
// `render --rate` and the phone line all resample through it; each keeps its own blocks and
// buffer sizes, so what each writes stays what it wrote before.
//
// Owns the converter's state (SRC_STATE); no libsamplerate type appears in this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qorlum::signal {

// libsamplerate's windowed-sinc converters the programs use.
enum class resampler_quality {
    fastest, // the pack builder: aliasing far below what 8 bits can show
    medium,  // the telephone feed and the phone line: good enough for a line, cheap on a small box
};

// libsamplerate's number for the converter (SRC_SINC_...), for a check made without this unit.
int libsamplerate_converter(resampler_quality quality);

class resampler {
public:
    // A converter at `ratio` (output rate / input rate), or nothing with `why` said when
    // libsamplerate has none.
    static std::optional<resampler> make(resampler_quality quality, double ratio, std::string& why);
    ~resampler();
    resampler(resampler&& other) noexcept;
    resampler& operator=(resampler&& other) noexcept;
    resampler(const resampler&) = delete;
    resampler& operator=(const resampler&) = delete;

    double ratio() const { return ratio_; }

    // One call of the converter: takes what it can of `in` (told as `used`), writes at most
    // `out.size()` samples (told as `made`). `last` says `in` ends the input, so the converter
    // flushes its tail. `in` is handed over as it is: a null input with `last` flushes nothing.
    // An error of the converter is said in `why`.
    struct step_result {
        std::size_t used = 0;
        std::size_t made = 0;
    };
    std::optional<step_result> step(std::span<const float> in, bool last, std::span<float> out,
                                    std::string& why);

    // Feeds all of `in` (16-bit samples) through the converter, a call at a time with room for
    // `room` output samples, and appends what it makes to `out`. With `last`, goes on until
    // the converter's tail is out. False when the converter failed.
    bool convert(std::span<const std::int16_t> in, bool last, std::size_t room,
                 std::vector<std::int16_t>& out);

private:
    resampler(void* state, double ratio) : state_(state), ratio_(ratio) {}
    void* state_ = nullptr; // SRC_STATE
    double ratio_ = 1.0;
    std::vector<float> in_;
    std::vector<float> out_;
};

} // namespace qorlum::signal
