// Where an import reads its bytes from: a file, or a span of memory (a pack held in memory, a
// fuzzer's input), behind one small interface, so both take exactly the same path.
//
// `import_input` is the import run's open input: one owned source, or none.
#pragma once

#include "library/raw_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace qorlum {

class byte_source {
public:
    virtual ~byte_source() = default;
    // Bytes read into out: fewer than out.size() only at the end of the source or on an error.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;
    // Moves to `offset` bytes from the start; false (and the position unknown) when it cannot.
    virtual bool seek(std::int64_t offset) = 0;
    // Moves by `delta` from the current position: how a reader steps back over bytes it read
    // ahead.
    virtual bool seek_relative(std::int64_t delta) = 0;
};

class file_source final : public byte_source {
public:
    explicit file_source(raw_file file) : file_(std::move(file)) {}
    std::size_t read(std::span<std::uint8_t> out) override { return file_.read(out); }
    bool seek(std::int64_t offset) override { return file_.seek(offset); }
    bool seek_relative(std::int64_t delta) override { return file_.seek_relative(delta); }

private:
    raw_file file_;
};

// Reads a span it does not own: the bytes must outlive the source.
class memory_source final : public byte_source {
public:
    explicit memory_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> out) override;
    bool seek(std::int64_t offset) override;
    bool seek_relative(std::int64_t delta) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// A source that opened, or why none did.
struct opened_source {
    std::unique_ptr<byte_source> source;
    open_failure failure = open_failure::none;
};

// How an import opens the files it reads. The import run holds one; it opens files unless a
// caller that holds the bytes in memory says otherwise.
using source_opener = std::function<opened_source(const std::filesystem::path&)>;

// A regular file as a source (raw_file::open_read: FIFOs, devices and directories refused).
opened_source open_file_source(const std::filesystem::path& path);

class import_input final : public byte_source {
public:
    import_input() = default;
    explicit import_input(std::unique_ptr<byte_source> source) : source_(std::move(source)) {}

    bool is_open() const { return source_ != nullptr; }
    explicit operator bool() const { return is_open(); }
    void close() { source_.reset(); }

    // A closed input reads nothing and cannot move.
    std::size_t read(std::span<std::uint8_t> out) override {
        return source_ ? source_->read(out) : 0;
    }
    bool seek(std::int64_t offset) override { return source_ && source_->seek(offset); }
    bool seek_relative(std::int64_t delta) override {
        return source_ && source_->seek_relative(delta);
    }

private:
    std::unique_ptr<byte_source> source_;
};

} // namespace qorlum
