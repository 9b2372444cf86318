// Streaming a file in fixed chunks: the telephone processing reads and writes blocks of 1024
// and 512 bytes, one per step, and a system call for each would cost more than the processing
// itself. The reader hands out exactly what reads of those sizes would have given; the writer
// holds the written bytes until its chunk is full or it is flushed, and reports a failed write
// at that point, so a full disk is still found before anything is committed.
#pragma once

#include "library/raw_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorlum {

inline constexpr std::size_t stream_chunk = 32768;

class chunked_reader {
public:
    explicit chunked_reader(raw_file& file) : file_(file), chunk_(stream_chunk) {}
    // Bytes read into out: fewer than out.size() only at the end of the file.
    std::size_t read(std::span<std::uint8_t> out);

private:
    raw_file& file_;
    std::vector<std::uint8_t> chunk_;
    std::size_t at_ = 0;
    std::size_t held_ = 0;
};

class chunked_writer {
public:
    explicit chunked_writer(raw_file& file) : file_(file) { chunk_.reserve(stream_chunk); }
    // False once a write of the file has failed; nothing more is written then.
    bool write(std::span<const std::uint8_t> bytes);
    bool flush();

private:
    raw_file& file_;
    std::vector<std::uint8_t> chunk_;
    bool failed_ = false;
};

} // namespace qorlum
