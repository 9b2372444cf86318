/*
 * Writes 16-bit mono samples to one of three sinks, chosen when the object is made. A named WAV or
 * FLAC file has `sound_` encoding into the descriptor of `staged_`, a named raw file has `staged_`
 * alone, and a stream has only `raw_`. write() picks its path from which of these are set, and
 * finish() must come after the last write, since it closes the encoder before the staged file is
 * committed.
 */
#include "sample_file.h"

#include "library/bytes.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qorlum::signal {

std::optional<sample_file_kind> sample_file_kind_named(std::string_view name) {
    if (name == "wav") {
        return sample_file_kind::wav;
    }
    if (name == "flac") {
        return sample_file_kind::flac;
    }
    if (name == "raw") {
        return sample_file_kind::raw;
    }
    return std::nullopt;
}

// "TAKE.WAV" gives ".wav" and then "wav". A name without an extension, or ending in a bare dot,
// gives nothing. The unsigned char cast is needed because tolower is undefined for negative values
// other than EOF.
std::optional<sample_file_kind> sample_file_kind_of(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext.size() > 1 ? sample_file_kind_named(std::string_view(ext).substr(1)) : std::nullopt;
}

std::array<std::uint8_t, 44> wav_stream_header(int rate, std::optional<std::int64_t> samples) {
    constexpr std::int64_t header_rest = 36; // the RIFF size counts from after itself
    std::uint32_t data = 0xFFFFFFFFu;
    std::uint32_t riff = 0xFFFFFFFFu;
    // Both sizes must fit in 32 bits, and the RIFF size is the larger by 36. For 8000 samples the
    // data size is 16000 and the RIFF size 16036.
    if (samples && *samples >= 0 && *samples * 2 + header_rest <= 0xFFFFFFFFLL) {
        data = static_cast<std::uint32_t>(*samples * 2);
        riff = static_cast<std::uint32_t>(*samples * 2 + header_rest);
    }
    std::array<std::uint8_t, 44> h{};
    // The array of five is four letters and the literal's closing zero, which is not copied; a
    // literal of another length does not compile.
    auto text = [&h](std::size_t at, const char(&four)[5]) {
        for (std::size_t i = 0; i < 4; ++i) {
            h[at + i] = static_cast<std::uint8_t>(four[i]);
        }
    };
    text(0, "RIFF");
    store_u32(&h[4], riff);
    text(8, "WAVE");
    text(12, "fmt ");
    store_u32(&h[16], 16);                                   // the fmt chunk's size
    store_u16(&h[20], 1);                                    // PCM
    store_u16(&h[22], 1);                                    // mono
    store_u32(&h[24], static_cast<std::uint32_t>(rate));     // samples a second
    store_u32(&h[28], static_cast<std::uint32_t>(rate) * 2); // bytes a second
    store_u16(&h[32], 2);                                    // bytes a frame
    store_u16(&h[34], 16);                                   // bits a sample
    text(36, "data");
    store_u32(&h[40], data);
    return h;
}

std::int64_t max_sample_file_seconds(sample_file_kind kind, std::int64_t rate) {
    if (kind == sample_file_kind::wav) {
        // At 8000 samples a second this is 4294967259 / 16000, so 268435 whole seconds. The rate
        // must not be zero.
        return (0xFFFFFFFFLL - 36) / (2 * rate); // the data and its header below 4 GiB
    }
    return INT32_MAX;
}

std::optional<sample_file> sample_file::create(const std::filesystem::path& path,
                                               sample_file_kind kind, int rate, std::string& why) {
    sample_file f;
    auto staged = staged_file::create(path, per_process_name(path));
    if (!staged) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    f.staged_.emplace(std::move(*staged));
    if (kind == sample_file_kind::raw) {
        return f;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format =
        (kind == sample_file_kind::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    // SF_FALSE keeps sf_close from closing the descriptor, which belongs to the staged file and is
    // still needed for the commit.
    f.sound_.reset(sf_open_fd(f.staged_->writer_descriptor(), SFM_WRITE, &info, SF_FALSE));
    if (!f.sound_) {
        // There is no handle after a failed open, so the null argument asks libsndfile for its
        // last global error.
        why = sf_strerror(nullptr);
        return std::nullopt;
    }
    return f;
}

std::optional<sample_file> sample_file::to_stream(int fd, sample_file_kind kind, int rate,
                                                  std::optional<std::int64_t> samples,
                                                  std::string& why) {
    sample_file f;
    if (kind == sample_file_kind::flac) {
        why = "FLAC is finished by seeking back to its header; write it to a file";
        return std::nullopt;
    }
    f.raw_ = raw_file::duplicate_of(fd);
    if (!f.raw_) {
        return std::nullopt;
    }
    if (kind == sample_file_kind::wav && !f.raw_.write_all(wav_stream_header(rate, samples))) {
        return std::nullopt;
    }
    return f;
}

bool sample_file::write(std::span<const std::int16_t> samples) {
    if (sound_) {
        const auto n = static_cast<sf_count_t>(samples.size());
        return sf_write_short(sound_.get(), samples.data(), n) == n;
    }
    std::array<std::uint8_t, 8192> bytes{};
    while (!samples.empty()) {
        // The buffer holds 4096 samples, so 10000 go out as 4096, 4096 and 1808.
        const std::size_t n = std::min(samples.size(), bytes.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            store_u16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        }
        const std::span<const std::uint8_t> chunk{bytes.data(), 2 * n};
        if (!(staged_ && !sound_ ? staged_->append(chunk) : raw_.write_all(chunk))) {
            return false;
        }
        samples = samples.subspan(n);
    }
    return true;
}

bool sample_file::finish() {
    // release() gives up ownership before the explicit close, so the file is closed once and its
    // result can be checked. Without an encoder there is nothing to close and this counts as
    // success.
    const bool closed = !sound_ || sf_close(sound_.release()) == 0;
    raw_.close();
    if (!staged_) {
        return closed;
    }
    if (!closed) {
        staged_->discard();
        return false;
    }
    return staged_->commit();
}

} // namespace qorlum::signal
