/*
 * Checks the words of a command against its row of the table and gives either the arguments for
 * the handler or the answer that refuses them. The verb is chosen first, then the words are sorted
 * into options and plain words, then counts and combinations are tested, and the values are
 * converted last. The accessors read the stored strings afterwards, so they rely on that check
 * having passed. The arguments can also be written back as a line of words that can be checked
 * again.
 */
#include "control/command_table.h"

#include "library/latin1_text.h"
#include "text/command_words.h"
#include "text/input_quote.h"
#include "text/time_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>

namespace qorlum {

namespace {

// An option is known only when the verb lists its flag and the row describes it; either one
// missing gives null. The result points into `row`, which must outlive it.
const option_spec* option_of(const command_row& row, const verb_spec& verb, std::string_view flag) {
    if (std::find(verb.options.begin(), verb.options.end(), flag) == verb.options.end()) {
        return nullptr;
    }
    for (const option_spec& o : row.options) {
        if (o.flag == flag) {
            return &o;
        }
    }
    return nullptr;
}

// A verb with an empty word matches anything, even no words at all, so in a row it has to stand
// after the named verbs or they are never reached.
const verb_spec* verb_of(const command_row& row, const std::vector<std::string>& words) {
    for (const verb_spec& v : row.verbs) {
        if (v.word.empty() || (!words.empty() && words[0] == v.word)) {
            return &v;
        }
    }
    return nullptr;
}

// A word meant as an option: "--x..." or "-x..." with a letter. "-", "--" and "-5" are words.
bool looks_like_option(std::string_view w) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return w.size() >= 2 && w[0] == '-' &&
           (letter(w[1]) || (w[1] == '-' && w.size() > 2 && letter(w[2])));
}

// The least number of inserted, removed or replaced characters, worked out in one row: after pass
// i, row[j] is the distance from the first i characters of `a` to the first j of `b`. `diagonal`
// keeps the value from the previous pass that the last write replaced. "--form" to "--from" is 2,
// since a swap counts as two replacements.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The refusal of an option the verb does not take, naming the nearest one it does when one is
// near enough to be a slip (a third of its letters, at least two, or the start of it).
command_answer unknown_option(const verb_spec& verb, std::string_view flag) {
    std::string_view best;
    std::size_t best_distance = SIZE_MAX;
    for (const std::string_view o : verb.options) {
        // A typed beginning of an option counts as distance 0, since plain edits would put it far
        // off: "--dev" is 3 away from "--device". Of equally near options the first listed is
        // kept.
        const std::size_t d = o.starts_with(flag) && flag.size() > 2 ? 0 : edit_distance(flag, o);
        if (d < best_distance) {
            best = o;
            best_distance = d;
        }
    }
    std::string detail = "unknown option " + quoted_input(flag);
    // The dashes count in the length: an option of 15 characters allows 5 edits, one of 8 or fewer
    // allows 2.
    if (!best.empty() && best_distance <= std::max<std::size_t>(2, best.size() / 3)) {
        detail += " (did you mean " + std::string(best) + "?)";
    }
    return failure(error_code::usage, detail);
}

std::string range_of(const option_spec& o) {
    return o.range.empty() ? std::to_string(o.lo) + " to " + std::to_string(o.hi)
                           : std::string(o.range);
}

// A typed value as the handler will read it, or the refusal of it.
std::optional<command_answer> checked_value(const option_spec& o, std::string& value) {
    // Latin-1 text, times and durations are replaced by their converted form. Integers and sizes
    // are only tested here and stay as typed, to be parsed again when the handler asks for them.
    if (o.type == value_type::latin1) {
        auto latin1 = utf8_to_latin1(value);
        if (!latin1) {
            return failure(error_code::bad_value,
                           std::string(o.flag) + ": a character without an 8-bit form");
        }
        value = std::move(*latin1);
    } else if (o.type == value_type::integer && !parse_integer(value, o.lo, o.hi)) {
        return failure(error_code::bad_number,
                       std::string(o.flag) + " " + quoted_input(value) + " (" + range_of(o) + ")");
    } else if (o.type == value_type::size && !parse_byte_size(value, o.lo, o.hi)) {
        return failure(error_code::bad_number,
                       std::string(o.flag) + " " + quoted_input(value) + " (" + range_of(o) + ")");
    } else if (o.type == value_type::time || o.type == value_type::duration) {
        const bool is_time = o.type == value_type::time;
        const auto seconds = is_time
                                 ? parse_time(value, static_cast<std::int64_t>(std::time(nullptr)))
                                 : parse_duration(value);
        // A number too large for any time is out of the range, as an integer's would be.
        const bool digits =
            !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (!seconds && !digits) {
            return failure(error_code::bad_value,
                           std::string(o.flag) + " " + quoted_input(value) + ": " +
                               std::string(is_time ? time_forms : duration_forms));
        }
        if (!seconds || *seconds < o.lo || *seconds > o.hi) {
            return failure(error_code::bad_number, std::string(o.flag) + " " + quoted_input(value) +
                                                       " (" + range_of(o) + ")");
        }
        // Stored as plain seconds, so a time relative to now is fixed at the moment of the check
        // and `number` can read it.
        value = std::to_string(*seconds);
    }
    return std::nullopt;
}

} // namespace

// Only the first "=" splits, so "--text=a=b" has the value "a=b", and "--text=" has an empty value
// rather than none. "--=x" has no name and stays whole. The flag is a view into `word`, which must
// stay alive while it is used.
option_word split_option(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string_view::npos || equals == 2) {
        return {word, std::nullopt};
    }
    return {word.substr(0, equals), std::string(word.substr(equals + 1))};
}

std::string usage_of(const command_row& row) {
    std::string usage;
    for (const auto synopsis : row.synopses) {
        usage += (usage.empty() ? "" : " | ") + std::string(synopsis);
    }
    return usage;
}

std::variant<command_args, command_answer> check_words(const command_row& row,
                                                       const std::vector<std::string>& words) {
    const command_answer usage = failure(error_code::usage, usage_of(row));
    command_args a;
    a.row = &row;
    a.verb = verb_of(row, words);
    if (a.verb == nullptr) {
        return usage;
    }
    auto word = words.begin() + (a.verb->word.empty() ? 0 : 1);
    // An unchecked verb gets its words raw: options are left among them, and the option map stays
    // empty.
    if (!a.verb->checked) {
        a.words.assign(word, words.end());
        return a;
    }
    // The options first, wherever they stand, until a "--"; what is no option of the verb is a
    // word, and so is every word after the "--" (a file named "-x" or "--now").
    for (; word != words.end(); ++word) {
        if (*word == "--") {
            a.words.insert(a.words.end(), word + 1, words.end());
            break;
        }
        option_word split = split_option(*word);
        const option_spec* o = option_of(row, *a.verb, split.flag);
        // A short option with its value attached: "-ofile" is "-o file".
        if (o == nullptr && !word->starts_with("--") && word->size() > 2) {
            const option_spec* shrt = option_of(row, *a.verb, std::string_view(*word).substr(0, 2));
            // Only an option that takes a value is split like this. With a switch "-v", the word
            // "-vx" stays whole and is refused below as unknown.
            if (shrt != nullptr && shrt->type != value_type::none) {
                o = shrt;
                split = {shrt->flag, word->substr(2)};
            }
        }
        if (o == nullptr && looks_like_option(split.flag)) {
            return unknown_option(*a.verb, split.flag);
        }
        if (o == nullptr) {
            a.words.push_back(*word);
            continue;
        }
        // The lookup creates the entry, so an empty list means the option is new here; the second
        // use of one that does not repeat finds a value and is refused.
        auto& given = a.options[std::string(o->flag)];
        if (!given.empty() && !o->repeats) {
            return usage;
        }
        if (o->type == value_type::none) {
            if (split.value) {
                return usage; // a switch takes no value: "--watch=yes"
            }
            // A switch stores one empty string, so that a second use is noticed and `text` can
            // tell a given switch from an absent one.
            given.emplace_back();
            continue;
        }
        if (split.value) {
            given.emplace_back(*split.value);
            continue;
        }
        // The next word is the value whatever it looks like, even "--" or the name of another
        // option.
        if (++word == words.end()) {
            return usage;
        }
        given.push_back(*word);
    }
    const std::size_t wanted = a.verb->words.size();
    // With a repeating last word the count is a minimum: a verb with two words accepts three or
    // more.
    if (a.verb->last_repeats ? (a.words.size() < wanted) : (a.words.size() != wanted)) {
        return usage;
    }
    for (const auto flag : a.verb->options) {
        const option_spec* o = option_of(row, *a.verb, flag);
        if (o == nullptr) {
            continue;
        }
        // It is enough for one option of a pair to name the other in `excludes`, since the loop
        // passes every option of the verb.
        if ((o->required && !a.has(o->flag)) ||
            (!o->excludes.empty() && a.has(o->flag) && a.has(o->excludes))) {
            return usage;
        }
    }
    // Then the values, in the order of the row's options, and the typed words.
    for (const option_spec& o : row.options) {
        auto given = a.options.find(o.flag);
        if (given == a.options.end()) {
            continue;
        }
        for (std::string& value : given->second) {
            if (auto refused = checked_value(o, value)) {
                return *refused;
            }
        }
    }
    for (std::size_t i = 0; i < a.words.size(); ++i) {
        // Words beyond the described ones are held to the last description: with two descriptions,
        // four words use 0, 1, 1, 1.
        const word_spec& w = a.verb->words[std::min(i, wanted - 1)];
        if (w.type == value_type::integer && !parse_integer(a.words[i], w.lo, w.hi)) {
            return failure(error_code::bad_number, quoted_input(a.words[i]));
        }
    }
    return a;
}

std::optional<std::string> command_args::text(std::string_view flag) const {
    // Gives the first value of an option that repeats; `all` gives every one.
    auto it = options.find(flag);
    if (it == options.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second.front();
}

std::optional<std::int64_t> command_args::number(std::string_view flag) const {
    auto value = text(flag);
    // The full range is enough here, because the option's own limits were applied when the words
    // were checked.
    return value ? parse_integer(*value, INT64_MIN, INT64_MAX) : std::nullopt;
}

std::vector<std::string> command_args::all(std::string_view flag) const {
    auto it = options.find(flag);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::int64_t> command_args::bytes(std::string_view flag) const {
    auto value = text(flag);
    return value ? parse_byte_size(*value, 0, INT64_MAX) : std::nullopt;
}

std::int64_t command_args::word_number(std::size_t i) const {
    // A word that is no number gives 0, but an index past the last word throws.
    return parse_integer(words.at(i), INT64_MIN, INT64_MAX).value_or(0);
}

std::filesystem::path command_args::path(const std::string& given) const {
    return cwd / given; // an absolute path stays as it is
}

std::vector<std::string> command_args::line() const {
    std::vector<std::string> out;
    if (verb != nullptr && !verb->word.empty()) {
        out.emplace_back(verb->word);
    }
    for (const auto& [flag, values] : options) {
        // The flag is written once per value, so a repeated option comes back as several pairs,
        // and a switch as its flag alone.
        for (const auto& value : values) {
            out.push_back(flag);
            const option_spec* o = row == nullptr ? nullptr : option_of(*row, *verb, flag);
            if (o != nullptr && o->type != value_type::none) {
                // A latin1 value goes back as UTF-8, as it was given.
                out.push_back(o->type == value_type::latin1 ? latin1_to_utf8(value) : value);
            }
        }
    }
    // A word that looks like an option ("-x", given after "--") stays a word when the line is
    // checked again.
    if (std::any_of(words.begin(), words.end(),
                    [](const std::string& w) { return w.starts_with('-') && w != "-"; })) {
        out.emplace_back("--");
    }
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

bool command_args::writes() const {
    // A verb may write always, or only when some option asks for it. In the second case options
    // that merely shape the output do not count, while one without a description does, which errs
    // on the side of writing. `row` must be set whenever `verb` is, as `check_words` does.
    if (verb == nullptr || !verb->writes) {
        return false;
    }
    if (!verb->writes_with_options_only) {
        return true;
    }
    return std::any_of(options.begin(), options.end(), [this](const auto& given) {
        const option_spec* o = option_of(*row, *verb, given.first);
        return o == nullptr || !o->shapes_output;
    });
}

const command_row* find_row(std::span<const command_row* const> rows, std::string_view name) {
    // The pointers are followed without a test, so the list must hold no null; the first row of
    // that name wins.
    for (const command_row* r : rows) {
        if (r->name == name) {
            return r;
        }
    }
    return nullptr;
}

} // namespace qorlum
