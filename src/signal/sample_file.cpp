#include "sample_file.h"

#include "library/bytes.h"

#include <array>
#include <cctype>
#include <climits>

namespace qorlum::tool {

std::optional<sample_file_kind> sample_file_kind_of(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext == ".wav") {
        return sample_file_kind::wav;
    }
    if (ext == ".flac") {
        return sample_file_kind::flac;
    }
    if (ext == ".raw") {
        return sample_file_kind::raw;
    }
    return std::nullopt;
}

std::int64_t max_sample_file_seconds(sample_file_kind kind, std::int64_t rate) {
    if (kind == sample_file_kind::wav) {
        return (0xFFFFFFFFLL - 36) / (2 * rate); // the data and its header below 4 GiB
    }
    return INT32_MAX;
}

std::optional<sample_file> sample_file::create(const std::filesystem::path& path,
                                               sample_file_kind kind, int rate, std::string& why) {
    sample_file f;
    if (kind == sample_file_kind::raw) {
        f.raw_ = raw_file::create(path);
        if (!f.raw_) {
            return std::nullopt;
        }
        return f;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format =
        (kind == sample_file_kind::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    f.sound_.reset(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!f.sound_) {
        why = sf_strerror(nullptr);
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
        const std::size_t n = std::min(samples.size(), bytes.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            store_u16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        }
        if (!raw_.write_all({bytes.data(), 2 * n})) {
            return false;
        }
        samples = samples.subspan(n);
    }
    return true;
}

bool sample_file::finish() {
    if (sound_) {
        return sf_close(sound_.release()) == 0;
    }
    raw_.close();
    return true;
}

} // namespace qorlum::tool
