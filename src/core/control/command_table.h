// The one table of commands. Each command is one row: its name, the lines of its usage, its
// help, its options with their types and ranges, and per verb ("message add", "state dump") the
// words it takes, whether it writes and its handler. The rows of the writing commands live in
// the core (writing_commands.cpp) and run in a command_runtime, the same handler whether the
// words came from a command line or from the control socket; a program adds rows of its own
// (the tool's readers, its player) to the same table type.
//
// `check_words` is the dispatcher's check, done once before any handler runs: the verb, the
// option names, their values and how often they come, the number of words and the typed ones.
// An option's value follows it as the next word or after '=' ("--out=FILE"), or a short one's
// attached to it ("-ofile"); "--" ends the options, so the words after it are words even when
// they start with '-'. Before it, a word that looks like an option ("--x", "-x") and is none
// of the verb's is refused, naming the verb's option nearest to it.
// A handler reads what it checked from `command_args` and never parses a word again: a time or
// a duration is there as its seconds, so a command sent on to a running player names the same
// time however it was written ("now" is the client's now).
#pragma once

#include "errors/error_table.h"

#include "control/command_answer.h"
#include "control/passed_fd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qorlum {

class command_runtime;

enum class value_type : std::uint8_t {
    none,     // a switch: no value
    text,     // any word
    latin1,   // text stored as 8-bit characters; a character without an 8-bit form is refused
    integer,  // a whole number within [lo, hi]
    size,     // bytes: a whole number with an optional K, M, G or T (powers of 1024), in [lo, hi]
    time,     // a time as text/time_text.h reads it (now, +10m, 2027-01-05 09:00, ...), in [lo, hi]
    duration, // seconds with an optional s, m, h or d (10m), in [lo, hi]
};

struct option_spec {
    std::string_view flag = {};  // "--seconds"
    std::string_view value = {}; // "N" as the help shows it; empty for a switch
    std::string_view help = {};
    value_type type = value_type::text;
    std::int64_t lo = 0, hi = 0;    // an integer's range
    std::string_view range = {};    // the range the refusal names, when not "lo to hi"
    bool repeats = false;           // may be given more than once (--disk)
    bool required = false;          // the verbs that take it need it (edit --message)
    std::string_view excludes = {}; // an option it cannot stand with (--pack, --disk)
    bool shapes_output = false;     // it only changes how the answer is printed (--json)
};

// A word that is no option, in its place: "DIR", "AUDIOFILE", "INDEX".
struct word_spec {
    std::string_view name = {};
    value_type type = value_type::text;
    std::int64_t lo = 0, hi = 0;
};

struct command_args;

// Runs in the tool before the words go anywhere (e.g. `message add` reads the audio file, which
// the core cannot, into samples the handler takes). It may change the words; it returns an
// answer to stop with one.
using prepare_fn = std::function<std::optional<command_answer>(command_args&)>;
// A writing command's handler: it answers through the runtime, now or once its work is done.
using runtime_handler = void (*)(command_runtime&, const command_args&);
// A command the program runs by itself (readers, the player): the checked words, the exit
// status back. A verb that checks its own words (`checked` false) finds them all in `words`.
using local_handler = std::function<int(const command_args& args)>;

struct verb_spec {
    std::string_view word = {};                 // "add"; empty for a command without verbs
    std::vector<word_spec> words = {};          // the words after the verb, in order
    bool last_repeats = false;                  // the last word may come again (M1 M2 ...)
    std::vector<std::string_view> options = {}; // the flags it takes, from the row's options
    bool writes = false;                        // runs under the lock, or in the running player
    runtime_handler run = nullptr;              // a writing verb
    local_handler local = {};                   // a verb the program runs by itself
    bool checked = true;                        // false: `local` checks its own words
    bool writes_with_options_only = false;      // without options (but --json) it only reads
    // An option a running player refuses (--now: it keeps its own clock), and the refusal.
    std::string_view playing_refuses = {};
    std::string_view playing_refusal = {};
    // The client-side step of a writing verb, when it needs one; a program may set it on its
    // copy of a row (the tool reads message add's audio file with libsndfile).
    prepare_fn prepare = {};
};

struct command_row {
    std::string_view name = {}; // the first word on the command line
    std::vector<std::string_view> synopses =
        {};                        // each a whole command line after the program's name
    std::string_view summary = {}; // one line for the overview
    std::string_view text = {};    // what it does, reads and writes; its exit statuses
    std::vector<option_spec> options = {};
    std::vector<verb_spec> verbs = {};
};

// The words as the table checked them.
struct command_args {
    const command_row* row = nullptr;
    const verb_spec* verb = nullptr;
    std::vector<std::string> words;                                       // after the verb
    std::map<std::string, std::vector<std::string>, std::less<>> options; // flag -> values
    std::filesystem::path cwd; // relative paths among the words are taken from here
    // Samples a preparation step read in the same process (message add offline); a command
    // sent to a running player passes them in an open file instead, which lands in `passed`.
    std::shared_ptr<const std::vector<std::int16_t>> samples;
    passed_file passed;

    bool has(std::string_view flag) const { return options.find(flag) != options.end(); }
    // The value of a single option; for a latin1 option its 8-bit text.
    std::optional<std::string> text(std::string_view flag) const;
    std::optional<std::int64_t> number(std::string_view flag) const;
    // A size option's value in bytes.
    std::optional<std::int64_t> bytes(std::string_view flag) const;
    std::vector<std::string> all(std::string_view flag) const;
    std::int64_t word_number(std::size_t i) const;
    // A path word or option value, relative to the client's directory.
    std::filesystem::path path(const std::string& given) const;
    // The words again as a command line has them: verb, options, words.
    std::vector<std::string> line() const;
    // Whether the verb writes with these options: `settings DIR --json` only shows.
    bool writes() const;
};

// A word split as an option: "--out=x.wav" is the flag "--out" with the value "x.wav"; any
// other word is its whole self, without a value.
struct option_word {
    std::string_view flag;
    std::optional<std::string> value;
};
option_word split_option(std::string_view word);

// The usage of a row, as a "bad arguments" line names it: its synopses joined by " | ".
std::string usage_of(const command_row& row);

// The row's verb the words name, and the rest checked against it; a refusal otherwise.
std::variant<command_args, command_answer> check_words(const command_row& row,
                                                       const std::vector<std::string>& words);

const command_row* find_row(std::span<const command_row* const> rows, std::string_view name);

} // namespace qorlum
