/*
 * Resamples mono 11025 Hz audio to phone_rate and then codes it to mu-law and back, so that the
 * result carries the loss of that coding. An object from create takes the input in blocks through
 * put and is ended by one finish; both go through convert, which keeps the converter's state and
 * the running output count between calls. Each converted block then passes through
 * mu_law_round_trip, which writes and rereads it with libsndfile in a memory_file instead of on
 * disk.
 */
#include "phone_line.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace qorlum::tool {

namespace {

constexpr double ratio = static_cast<double>(phone_rate) / 11025.0;

// A growing block of memory that libsndfile reads and writes as a file.
struct memory_file {
    std::vector<std::uint8_t> bytes;
    // One position serves both reading and writing, as in an ordinary file.
    sf_count_t at = 0;

    static sf_count_t length(void* self) {
        return static_cast<sf_count_t>(static_cast<memory_file*>(self)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto& f = *static_cast<memory_file*>(self);
        const sf_count_t base = whence == SEEK_CUR   ? f.at
                                : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes.size())
                                                     : 0;
        // A seek before the start stops at 0. One past the end is allowed: a read there gives
        // nothing, and a write fills the gap with zeros.
        f.at = std::max<sf_count_t>(0, base + offset);
        return f.at;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self) {
        auto& f = *static_cast<memory_file*>(self);
        const auto size = static_cast<sf_count_t>(f.bytes.size());
        // With 100 bytes held and the position at 90, a request for 16 gives 10; the short count
        // is how libsndfile learns of the end.
        const sf_count_t n = std::clamp<sf_count_t>(size - f.at, 0, count);
        std::memcpy(out, f.bytes.data() + f.at, static_cast<std::size_t>(n));
        f.at += n;
        return n;
    }
    static sf_count_t write(const void* in, sf_count_t count, void* self) {
        auto& f = *static_cast<memory_file*>(self);
        const auto end = static_cast<std::size_t>(f.at + count);
        // The block grows but is never cut, so a write inside it leaves the bytes after it in
        // place.
        if (f.bytes.size() < end) {
            f.bytes.resize(end);
        }
        std::memcpy(f.bytes.data() + f.at, in, static_cast<std::size_t>(count));
        f.at += count;
        return count;
    }
    static sf_count_t tell(void* self) { return static_cast<memory_file*>(self)->at; }
};

// The order is fixed by SF_VIRTUAL_IO. libsndfile hands each callback the memory_file given to
// sf_open_virtual as its last argument.
SF_VIRTUAL_IO memory_io = {memory_file::length, memory_file::seek, memory_file::read,
                           memory_file::write, memory_file::tell};

} // namespace

// Gives as many samples as it got, or nothing when libsndfile fails. Empty input counts as success
// and never reaches the library.
std::optional<std::vector<std::int16_t>> mu_law_round_trip(std::span<const std::int16_t> in) {
    if (in.empty()) {
        return std::vector<std::int16_t>{};
    }
    memory_file file;
    SF_INFO info{};
    info.samplerate = phone_rate;
    info.channels = 1;
    // Raw data has no header to tell its layout, so the reader needs the same rate, channel count
    // and format filled in beforehand.
    info.format = SF_FORMAT_RAW | SF_FORMAT_ULAW;
    SNDFILE* writer = sf_open_virtual(&memory_io, SFM_WRITE, &info, &file);
    if (writer == nullptr) {
        return std::nullopt;
    }
    const auto n = static_cast<sf_count_t>(in.size());
    const bool written = sf_write_short(writer, in.data(), n) == n;
    // The close comes first in the test so that it happens even after a short write. It also has
    // to precede reading, because the writer may still hold buffered data.
    if (sf_close(writer) != 0 || !written) {
        return std::nullopt;
    }
    // Writing left the position at the end; without this the reader would start there.
    file.at = 0;
    SNDFILE* reader = sf_open_virtual(&memory_io, SFM_READ, &info, &file);
    if (reader == nullptr) {
        return std::nullopt;
    }
    std::vector<std::int16_t> out(in.size());
    const bool read = sf_read_short(reader, out.data(), n) == n;
    sf_close(reader);
    if (!read) {
        return std::nullopt;
    }
    return out;
}

// input_samples must be the length of the whole input at 11025 Hz, since it fixes the total
// output. why is set on failure alone.
std::optional<phone_line> phone_line::create(std::int64_t input_samples, std::string& why) {
    int error = 0;
    phone_line line;
    line.converter_.reset(src_new(phone_converter, 1, &error));
    if (!line.converter_) {
        why = src_strerror(error);
        return std::nullopt;
    }
    // Multiplying before dividing keeps the fraction: 22050 samples give exactly 2 * phone_rate,
    // and inputs under a second do not drop to 0.
    line.wanted_ = input_samples * phone_rate / 11025;
    return line;
}

std::optional<std::vector<std::int16_t>> phone_line::put(std::span<const std::int16_t> in) {
    return convert(in, false);
}

std::optional<std::vector<std::int16_t>> phone_line::finish() {
    return convert({}, true);
}

std::optional<std::vector<std::int16_t>> phone_line::convert(std::span<const std::int16_t> in,
                                                             bool last) {
    std::vector<float> input(in.size());
    src_short_to_float_array(in.data(), input.data(), static_cast<int>(in.size()));
    // The converter keeps part of its input back; the room covers that and the tail.
    std::vector<float> output(static_cast<std::size_t>(in.size() * ratio) + 4096);
    std::vector<std::int16_t> line;
    SRC_DATA data{};
    // libsamplerate takes a null input for "nothing yet" and would never flush its tail.
    const float none = 0.0f;
    data.data_in = input.empty() ? &none : input.data();
    data.input_frames = static_cast<long>(input.size());
    data.src_ratio = ratio;
    data.end_of_input = last ? 1 : 0;
    // One call may use just part of the input, so the rest is offered again. On the last call the
    // loop also goes on until the converter produces nothing more, which empties its tail.
    do {
        data.data_out = output.data();
        data.output_frames = static_cast<long>(output.size());
        if (src_process(converter_.get(), &data) != 0) {
            return std::nullopt;
        }
        const auto got = static_cast<std::size_t>(data.output_frames_gen);
        const std::size_t before = line.size();
        line.resize(before + got);
        src_float_to_short_array(output.data(), line.data() + before, static_cast<int>(got));
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
    } while (data.input_frames > 0 || (last && data.output_frames_gen > 0));
    // Exactly the samples the whole input makes: the converter's estimate may differ by one.
    const std::int64_t room = std::max<std::int64_t>(0, wanted_ - given_);
    if (static_cast<std::int64_t>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(room));
    }
    // If the tail brings 7 samples where 10 are missing, three zeros of silence fill it up, so the
    // total comes to wanted_.
    if (last) {
        line.resize(static_cast<std::size_t>(room), 0);
    }
    // Counted before the round trip, which does not change the length.
    given_ += static_cast<std::int64_t>(line.size());
    return mu_law_round_trip(line);
}

} // namespace qorlum::tool
