// Where a render's samples go: 16-bit mono PCM at a given rate, as a WAV or FLAC file through
// libsndfile (which sets a WAV header's sizes when the file is closed) or as bare little-endian
// samples (.raw). The kind follows the file name's extension; other names are refused.
//
// A named file is written beside its place under a name of this process's and renamed over it
// by finish(), so a reader of the name (a telephone system playing last night's render) sees
// the old file whole until the new one is whole; one never finished is removed.
//
// A stream (standard output, often a pipe) cannot be sought back to: a WAV header is written
// first with the data's size when the caller knows it, otherwise with 0xFFFFFFFF in both
// sizes, which libsndfile, sox and aplay read as "up to the end of the stream". FLAC is not
// streamed: its encoder finishes by rewriting its header, which on a pipe corrupts the end, so
// a FLAC file is made whole first.
#pragma once

#include "library/raw_file.h"
#include "library/staged_file.h"

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qorlum::signal {

enum class sample_file_kind { wav, flac, raw };

// The kind named by the path's extension (any case), or nothing.
std::optional<sample_file_kind> sample_file_kind_of(const std::filesystem::path& path);
// The kind a format's name says: "wav", "flac" or "raw"; nothing for any other text.
std::optional<sample_file_kind> sample_file_kind_named(std::string_view name);

// A WAV header for 16-bit mono at `rate` whose data holds `samples` samples; without a count
// (or with one past what 32-bit sizes hold) both sizes are 0xFFFFFFFF.
std::array<std::uint8_t, 44> wav_stream_header(int rate, std::optional<std::int64_t> samples);

// The most whole seconds a file of that kind holds at `rate`: a WAV file's sizes are 32-bit.
std::int64_t max_sample_file_seconds(sample_file_kind kind, std::int64_t rate);

class sample_file {
public:
    // On failure `why` says what libsndfile found wrong (it stays empty for a raw file).
    static std::optional<sample_file> create(const std::filesystem::path& path,
                                             sample_file_kind kind, int rate, std::string& why);
    // The same written to `fd` as it goes (WAV or raw; nothing for FLAC, with `why` saying so);
    // `samples`, when known, is how many will be written.
    static std::optional<sample_file> to_stream(int fd, sample_file_kind kind, int rate,
                                                std::optional<std::int64_t> samples,
                                                std::string& why);

    bool write(std::span<const std::int16_t> samples);
    // Closes the file (for a WAV file this is where its header gets the final sizes) and puts a
    // named one in its place; false when any of it failed, the old file then left as it was.
    bool finish();

private:
    struct closer {
        void operator()(SNDFILE* f) const { sf_close(f); }
    };
    std::optional<staged_file> staged_;      // a named file, until finish() renames it into place
    std::unique_ptr<SNDFILE, closer> sound_; // closed before the staged file goes
    raw_file raw_;
};

} // namespace qorlum::signal
