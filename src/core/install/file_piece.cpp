/*
 * Copies parts of the installer file to temporary names and later renames them into place. Each
 * stage call seeks, copies and flushes one piece, and records it only when all of that worked;
 * commit then renames the recorded ones. Whatever was staged but not renamed is deleted by the
 * destructor, so a caller can give up at any point by letting the object go.
 */
#include "install/file_piece.h"

#include "library/replaced_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qorlum {

namespace {

// Zero means that no system call set an error: the copy loop clears errno before each read, so a
// source that merely runs out leaves it at 0.
std::string reason(int error) {
    return error != 0 ? std::strerror(error) : "the installer file ended early";
}

// Shared by piece_temp_name and remove_stale_pieces, so the clean-up looks for the same base name
// the copies are made under.
std::string piece_base(const std::string& name) {
    return name + ".part";
}

} // namespace

bool copy_file_piece(raw_file& source, const std::filesystem::path& target, std::int64_t length,
                     bool executable) {
    raw_file out = raw_file::create(target);
    if (!out) {
        return false;
    }
    std::array<std::uint8_t, 64 * 1024> buffer{};
    bool ok = true;
    // Reads up to 65536 bytes a round: a piece of 150000 bytes takes two full rounds and one of
    // 18928. A short read ends the loop as a failure.
    for (std::int64_t left = length; ok && left > 0;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        errno = 0;
        const std::size_t got = source.read(std::span(buffer.data(), want));
        ok = got == want && out.write_all(std::span(buffer.data(), got));
        left -= static_cast<std::int64_t>(got);
    }
    ok = ok && out.sync();
    // Kept now because closing and removing the target can overwrite errno, from which stage
    // builds its message.
    const int error = errno;
    out.close();
    if (ok && executable) {
        std::error_code ec;
        std::filesystem::permissions(target, std::filesystem::perms(0755),
                                     std::filesystem::perm_options::replace, ec);
        ok = !ec;
    }
    if (!ok) {
        remove_file(target);
        errno = error;
    }
    return ok;
}

std::filesystem::path piece_temp_name(const std::filesystem::path& dir, const std::string& name) {
    return per_process_name(dir / piece_base(name));
}

staged_pieces::~staged_pieces() {
    for (const piece& p : pieces_) {
        if (!p.renamed) {
            remove_file(p.temp);
        }
    }
}

std::optional<piece_failure> staged_pieces::stage(raw_file& source, std::int64_t offset,
                                                  std::int64_t length, const std::string& name,
                                                  bool executable) {
    const std::filesystem::path temp = piece_temp_name(dir_, name);
    errno = 0;
    if (!source.seek(offset) || !copy_file_piece(source, temp, length, executable)) {
        return piece_failure{"cannot write " + (dir_ / name).string() + ": " + reason(errno)};
    }
    pieces_.push_back({temp, dir_ / name});
    return std::nullopt;
}

// A failed rename stops the loop: the pieces before it stay in place, and the destructor removes
// the temporaries of the rest. The directory is flushed after the renames because they are changes
// to it, not to the files' contents.
std::optional<piece_failure> staged_pieces::commit() {
    for (piece& p : pieces_) {
        if (std::rename(p.temp.c_str(), p.target.c_str()) != 0) {
            return piece_failure{"cannot put " + p.target.string() +
                                 " in place: " + std::strerror(errno)};
        }
        p.renamed = true;
    }
    if (!sync_directory(dir_)) {
        return piece_failure{"cannot flush " + dir_.string() +
                             " to the disk: " + std::strerror(errno)};
    }
    return std::nullopt;
}

void remove_stale_pieces(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        remove_stale_temporaries(dir, piece_base(name));
    }
}

} // namespace qorlum
