// The "-" of a command line that names a file: standard output for a file a command writes,
// standard input for one it reads. A command that must finish its file before it can be read
// (a pack, whose parts are written out of order) makes it in a private temporary directory and
// copies it out whole; one that writes in order (a render) writes to standard output as it
// goes. Either way the command's own report lines go to standard error, so the bytes on
// standard output are the file's and nothing else. A file read from standard input is copied
// into a private directory first, since its readers take only regular files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qorlum::cli {

// Whether a line redrawn in place (a progress line, a level bar) may be drawn on `fd`: a
// terminal that takes control sequences, TERM not "dumb" and NO_COLOR not set. Elsewhere a
// command writes plain lines, no escape sequence and no carriage return.
bool draws_in_place(int fd);

// Whether a file's name stands for standard output (an output) or standard input (an input).
inline bool names_standard_output(std::string_view given) {
    return given == "-";
}
inline bool names_standard_input(std::string_view given) {
    return given == "-";
}

// A directory of its own under $TMPDIR (mode 0700), removed with what it holds on destruction.
class private_temp_dir {
public:
    // Nothing when no directory could be made there.
    static std::optional<private_temp_dir> make();
    private_temp_dir(private_temp_dir&& other) noexcept;
    private_temp_dir& operator=(private_temp_dir&& other) noexcept; // the old one goes with `other`
    private_temp_dir(const private_temp_dir&) = delete;
    ~private_temp_dir();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit private_temp_dir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Copies the file's bytes to standard output; false when a read or a write failed (a reader
// that went away, a full disk behind a redirection).
bool copy_to_standard_output(const std::filesystem::path& file);

// Copies standard input to its end into a new file (in a private_temp_dir); false when the
// file could not be made or written.
bool copy_standard_input_to(const std::filesystem::path& file);

} // namespace qorlum::cli
