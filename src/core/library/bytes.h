// Little-endian fields at fixed offsets, read from and written to bounded byte views.
//
// Every file format of the system (records, state file, pack descriptor, disk files) is read
// through `byte_reader`: a read past the end is not undefined behaviour but sets the reader's
// failed flag and yields zero, so a parser checks `ok()` once at the end of a unit it commits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum {

inline std::uint16_t load_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void store_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Sequential reader over a byte view that never reads past its end.
class byte_reader {
public:
    explicit byte_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return !failed_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    void fail() { failed_ = true; }

    std::uint8_t u8() {
        const std::uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return p ? load_u16(p) : 0;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        return p ? load_u32(p) : 0;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // The next n bytes, or an empty span (and the failed flag) when fewer remain.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        const std::uint8_t* p = take(n);
        return p ? std::span<const std::uint8_t>(p, n) : std::span<const std::uint8_t>();
    }
    // Copies n bytes into out; on failure out is zero-filled.
    void copy(void* out, std::size_t n) {
        const std::uint8_t* p = take(n);
        if (p) {
            std::memcpy(out, p, n);
        } else {
            std::memset(out, 0, n);
        }
    }

private:
    const std::uint8_t* take(std::size_t n) {
        if (failed_ || n > bytes_.size() - pos_) {
            failed_ = true;
            return nullptr;
        }
        const std::uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Appends little-endian fields to a growing byte vector.
class byte_writer {
public:
    explicit byte_writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v) {
        std::uint8_t b[2];
        store_u16(b, v);
        out_.insert(out_.end(), b, b + 2);
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        store_u32(b, v);
        out_.insert(out_.end(), b, b + 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// The 8-bit sum of all pack data: starts at 0x7D and adds every covered byte modulo 256.
inline std::uint8_t checksum(std::span<const std::uint8_t> bytes, std::uint8_t start = 0x7D) {
    std::uint8_t sum = start;
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    return sum;
}

// Text held NUL-terminated in a fixed field of n bytes: the characters before the first NUL
// (all n when there is none, which only damaged input can give).
inline std::string field_text(const char* field, std::size_t n) {
    std::size_t len = 0;
    while (len < n && field[len] != '\0') {
        ++len;
    }
    return std::string(field, len);
}

// Stores at most max_chars characters of text into a field of n bytes (max_chars < n),
// NUL-terminated, the rest of the field zeroed.
inline void set_field_text(char* field, std::size_t n, std::string_view text,
                           std::size_t max_chars) {
    std::size_t len = std::min({text.size(), max_chars, n - 1});
    std::memset(field, 0, n);
    if (len > 0) { // an empty view may hold no pointer at all
        std::memcpy(field, text.data(), len);
    }
}

} // namespace qorlum
