/*
 * Keeps a folder text of any length behind a state field of limited size, with a side file for
 * what the field cannot hold. Storing decides the place by length, and reading opens the side file
 * only when the field is exactly "./". Both functions must agree on that marker and on the file's
 * name.
 */
#include "import/source_folder.h"

#include "library/raw_file.h"
#include "library/staged_file.h"
#include "model/program.h"

#include <system_error>

namespace qorlum {

namespace {

constexpr const char* installation_itself = "./";

std::string with_slash(std::string text) {
    if (!text.empty() && text.back() != '/' && text.back() != '\\') {
        text.push_back('/');
    }
    return text;
}

} // namespace

std::string source_folder(const program& p) {
    const std::string stored = text_of(p.load_source.source_directory);
    if (stored != installation_itself) {
        return stored;
    }
    raw_file f = raw_file::open_read(p.file(source_folder_file_name));
    const std::int64_t size = f ? f.size() : -1;
    // A side file that is absent, empty, over 4096 bytes or read short leaves "./" as the answer.
    if (size <= 0 || size > 4096) {
        return stored;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (f.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) !=
        text.size()) {
        return stored;
    }
    return text;
}

bool store_source_folder(program& p, const std::string& folder) {
    const std::filesystem::path side = p.file(source_folder_file_name);
    // A folder that fits is stored as typed; a longer one relative to the installation when
    // that fits.
    std::string text = folder;
    if (text.size() > source_directory_limit) {
        const std::filesystem::path path(text);
        if (path.is_absolute()) {
            const std::string relative =
                with_slash(path.lexically_relative(p.directory()).string());
            // A long path to the installation directory itself gives "." and so "./", which would
            // read as the marker; it goes whole to the side file instead.
            if (!relative.empty() && relative.size() <= source_directory_limit && relative != "/" &&
                relative != installation_itself) {
                text = relative;
            }
        }
    }
    if (text.size() <= source_directory_limit) {
        std::error_code ec;
        // A typed "./" is stored here too, and a side file left from before would then answer in
        // its place.
        std::filesystem::remove(side, ec);
        set_text(p.load_source.source_directory, text);
        return true;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!replace_file(side, per_process_name(side), bytes)) {
        return false;
    }
    set_text(p.load_source.source_directory, installation_itself);
    return true;
}

} // namespace qorlum
