/*
 * Installs pieces in two phases: stage copies each one from the installer file to a temporary
 * file, and commit renames them all. Nothing under a final name changes until commit is called. A
 * piece joins the list only after its copy, flush and permissions have succeeded.
 */
#include "install/file_piece.h"

#include "library/staged_file.h"

#include <cerrno>
#include <cstring>

namespace qorlum {

namespace {

std::string reason(int error) {
    // Zero means no system call failed, so the source ran out of bytes; this holds only because
    // stage clears errno first.
    return error != 0 ? std::strerror(error) : "the installer file ended early";
}

std::string piece_base(const std::string& name) {
    return name + ".part";
}

} // namespace

std::filesystem::path piece_temp_name(const std::filesystem::path& dir, const std::string& name) {
    return per_process_name(dir / piece_base(name));
}

std::optional<piece_failure> staged_pieces::stage(raw_file& source, std::int64_t offset,
                                                  std::int64_t length, const std::string& name,
                                                  bool executable) {
    errno = 0;
    auto file = source.seek(offset) ? staged_file::create(dir_ / name, piece_temp_name(dir_, name))
                                    : std::nullopt;
    if (!file || !file->append_from(source, length) || !file->flush() ||
        (executable && !file->set_permissions(std::filesystem::perms(0755)))) {
        return piece_failure{"cannot write " + (dir_ / name).string() + ": " + reason(errno)};
    }
    pieces_.push_back(std::move(*file));
    return std::nullopt;
}

std::optional<piece_failure> staged_pieces::commit() {
    for (staged_file& p : pieces_) {
        if (!p.commit()) {
            // The rename itself went through and the new file is in place, so the message blames
            // the directory flush. Pieces renamed earlier stay in place on either failure.
            if (p.renamed()) {
                return piece_failure{"cannot flush " + dir_.string() +
                                     " to the disk: " + std::strerror(errno)};
            }
            return piece_failure{"cannot put " + p.target().string() +
                                 " in place: " + std::strerror(errno)};
        }
    }
    return std::nullopt;
}

void remove_stale_pieces(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    // The same base name as in piece_temp_name, so the clean-up looks for the names staging makes.
    for (const std::string& name : names) {
        remove_stale_temporaries(dir, piece_base(name));
    }
}

} // namespace qorlum
