/*
 * Turns a programme name given as an option into the directory word a command expects.
 * expand_programme cuts the option out of the words before any "--", checks the name, and looks up
 * the verb only once the option is gone, so an option standing before the verb does not hide it.
 * The path then goes in where that verb takes DIR.
 */
#include "programme_option.h"

#include "text/input_quote.h"

#include <algorithm>
#include <cstdlib>

namespace qorlum::cli {

namespace {

constexpr std::size_t max_name = 64;

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The programme's name when `words[i]` starts a programme option (taking the next word as its
// value when it has none attached), with how many words it spans.
struct found_option {
    std::optional<std::string> name;
    std::size_t span = 0;
};
// A span of 0 means that no programme option starts here; a span of 1 without a name means that
// the option was the last word and its value is missing.
found_option programme_at(const std::vector<std::string>& words, std::size_t i) {
    const std::string& w = words[i];
    if (w == "--programme" || w == "-P") {
        if (i + 1 == words.size()) {
            return {std::nullopt, 1};
        }
        return {words[i + 1], 2};
    }
    // 12 is the length of "--programme=". With nothing after the '=' the name is empty, which
    // valid_programme_name refuses.
    if (w.starts_with("--programme=")) {
        return {w.substr(12), 1};
    }
    if (w.starts_with("-P")) {
        return {w.substr(2), 1};
    }
    return {};
}

// A verb with an empty word matches whatever the words are, so it hides the verbs listed after it
// in the row.
const verb_spec* verb_named(const command_row& row, const std::vector<std::string>& words) {
    for (const verb_spec& v : row.verbs) {
        if (v.word.empty() || (!words.empty() && words[0] == v.word)) {
            return &v;
        }
    }
    return nullptr;
}

} // namespace

std::filesystem::path programmes_dir() {
    const char* set = std::getenv("QORLUM_PROGRAMMES");
    return set != nullptr && set[0] == '/' ? std::filesystem::path(set)
                                           : std::filesystem::path(default_programmes_dir);
}

// The first character is held to letters and digits, which rules out "." and "..".
bool valid_programme_name(std::string_view name) {
    return !name.empty() && name.size() <= max_name && name_char(name[0]) && name[0] != '.' &&
           name[0] != '-' && name[0] != '_' && std::all_of(name.begin(), name.end(), name_char);
}

programme_words expand_programme(const command_row& row, std::vector<std::string> words) {
    std::optional<std::string> name;
    // The options stand before a "--"; after it every word is a word ("-P" a file's name).
    for (std::size_t i = 0; i < words.size() && words[i] != "--";) {
        const found_option found = programme_at(words, i);
        if (found.span == 0) {
            ++i;
            continue;
        }
        if (!found.name) {
            return {{}, "--programme takes the programme's name: --programme NAME or -P NAME"};
        }
        if (name) {
            return {{}, "--programme given twice; a command works on one programme"};
        }
        if (!valid_programme_name(*found.name)) {
            return {{},
                    "bad programme name " + quoted_input(*found.name) +
                        ": letters, digits, '.', '_' and '-', starting with a letter or digit"};
        }
        name = found.name;
        // i stays where it is: the erase moves the next unread word into its place.
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                    words.begin() + static_cast<std::ptrdiff_t>(i + found.span));
    }
    if (!name) {
        return {std::move(words), std::nullopt};
    }
    const verb_spec* verb = verb_named(row, words);
    if (verb == nullptr || verb->words.empty() || verb->words.front().name != "DIR") {
        return {{}, std::string(row.name) + " takes no DIR, so no --programme"};
    }
    // A verb with a word was matched against words[0], so position 1 exists: {"add", "x"} becomes
    // {"add", PATH, "x"}.
    const auto at = words.begin() + (verb->word.empty() ? 0 : 1);
    words.insert(at, (programmes_dir() / *name).string());
    return {std::move(words), std::nullopt};
}

} // namespace qorlum::cli
