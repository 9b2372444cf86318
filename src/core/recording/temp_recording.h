// The temporary recording "rec.tmp" of the installation directory: raw signed 16-bit
// little-endian mono samples at 11025 per second, after the capture filter, no header. It is
// created (truncated) when a recording starts, grows by exactly 4096 bytes per captured buffer,
// is read by the telephone processing and deleted when the recording has been dealt with.
#pragma once

#include "library/raw_file.h"
#include "recording/capture_path.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace qorlum {

inline constexpr const char* temp_recording_name = "rec.tmp";

// The writer of the temporary recording. When creating the file failed, appends write nothing;
// once an append has failed (a full disk), nothing more is written and `failed` stays true, so
// the file never holds a recording with a hole in it.
class temp_recording {
public:
    // Creates (truncates) the file.
    explicit temp_recording(std::filesystem::path path);

    bool created() const { return created_; }
    bool failed() const { return failed_; }
    // Whether the file holds every buffer appended so far.
    bool whole() const { return created_ && !failed_; }
    std::int64_t buffers() const { return buffers_; }
    const std::filesystem::path& path() const { return path_; }

    void append(std::span<const std::int16_t, capture_buffer_samples> samples);
    void close() { file_.close(); }

private:
    std::filesystem::path path_;
    raw_file file_;
    bool created_ = false;
    bool failed_ = false;
    std::int64_t buffers_ = 0;
};

// Samples that come from a file rather than a device, through the capture path into `rec` as a
// capture of them would take them: in whole buffers of 2048, the last one filled up with silence.
void record_samples(capture_state& state, temp_recording& rec,
                    std::span<const std::int16_t> samples);

} // namespace qorlum
