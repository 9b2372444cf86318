// The pieces an installation writes: each is copied from the installer file into a temporary
// name beside its target ("qorlumr.part.<pid>"), flushed, and renamed over the target only
// once every piece is whole. So a failed installation leaves the files of an earlier one as
// they were, and a player running from the old program file keeps running from it: a rename
// gives the name to the new file and leaves the running one's bytes alone.
#pragma once

#include "library/raw_file.h"
#include "library/staged_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

// What failed, as one line: the file and the system's reason.
struct piece_failure {
    std::string text;
};

// The temporary file a piece is copied to before it is renamed to `name` in `dir`.
std::filesystem::path piece_temp_name(const std::filesystem::path& dir, const std::string& name);

// Pieces copied and waiting to be renamed into place; those never renamed are removed.
// Each commit flushes the directory, so a piece in place is on the disk before the next moves.
class staged_pieces {
public:
    explicit staged_pieces(std::filesystem::path dir) : dir_(std::move(dir)) {}
    staged_pieces(const staged_pieces&) = delete;
    staged_pieces& operator=(const staged_pieces&) = delete;

    // Copies the piece at `offset` into its temporary file; the failure, if any.
    std::optional<piece_failure> stage(raw_file& source, std::int64_t offset, std::int64_t length,
                                       const std::string& name, bool executable);
    // Renames every staged piece into place, in the order staged, and flushes the directory.
    std::optional<piece_failure> commit();

private:
    std::filesystem::path dir_;
    std::vector<staged_file> pieces_; // removed when destroyed unless renamed into place
};

// Removes the temporary pieces a killed installation left in `dir` under these names.
void remove_stale_pieces(const std::filesystem::path& dir, const std::vector<std::string>& names);

} // namespace qorlum
