/*
 * Gathers small reads and writes into chunks of 32768 bytes, each class keeping its own buffer
 * between calls.
 */
#include "recording/chunked_file.h"

#include <algorithm>
#include <cstring>

namespace qorlum {

std::size_t chunked_reader::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (at_ == held_) {
            held_ = file_.read(chunk_);
            at_ = 0;
            if (held_ == 0) {
                break;
            }
        }
        // With 200 bytes held, a 1024-byte request copies 200, refills the chunk, then copies 824.
        const std::size_t n = std::min(out.size() - done, held_ - at_);
        std::memcpy(out.data() + done, chunk_.data() + at_, n);
        at_ += n;
        done += n;
    }
    return done;
}

bool chunked_writer::write(std::span<const std::uint8_t> bytes) {
    if (failed_) {
        return false;
    }
    chunk_.insert(chunk_.end(), bytes.begin(), bytes.end());
    // With 512-byte writes, the 64th fills the chunk and flushes it; a shorter tail waits for an
    // explicit flush.
    return chunk_.size() < stream_chunk || flush();
}

bool chunked_writer::flush() {
    if (!failed_ && !chunk_.empty()) {
        failed_ = !file_.write_all(chunk_);
        chunk_.clear();
    }
    return !failed_;
}

} // namespace qorlum
