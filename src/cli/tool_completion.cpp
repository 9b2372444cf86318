/*
 * Generates a bash script from the command rows. Three lookup functions are written as case
 * statements from the table (a verb's options and word kinds, how an option's value completes, a
 * command's verbs), and a fixed driver after them calls these by name. The kind strings written
 * here and the case patterns in _qorlum_tool_complete_kind form one protocol, so a change to
 * either needs the other changed too.
 */
#include "tool_completion.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qorlum::cli {

namespace {

// Appends a word to a blank-separated list. (Appended, not built as literal + string, on which
// GCC 12's -Wrestrict misfires in the release build.)
void add_word(std::string& list, std::string_view word) {
    if (!list.empty()) {
        list += ' ';
    }
    list += word;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// "8000|11025|16000" and "slin|ulaw|alaw" list the words a value is; "NAME|INDEX" names two
// kinds of value and lists nothing.
bool lists_words(std::string_view placeholder) {
    return placeholder.find('|') != std::string_view::npos &&
           std::none_of(placeholder.begin(), placeholder.end(), [](char c) {
               // The cast matters: isupper is undefined for a negative char. A '.' also rules a
               // choice out, so "a.svg|b.png" is not taken as a list of words.
               return std::isupper(static_cast<unsigned char>(c)) != 0 || c == '.';
           });
}

// The words of a choice, separated by blanks for compgen -W.
std::string choice_words(std::string_view placeholder) {
    std::string words(placeholder);
    std::replace(words.begin(), words.end(), '|', ' ');
    return words;
}

// These strings end up in the script, where "dir" and "file" are matched literally and anything
// unmatched completes to nothing.
const char* kind_name(completion_kind k) {
    switch (k) {
    case completion_kind::directory:
        return "dir";
    case completion_kind::file:
        return "file";
    case completion_kind::choice:
        return "choice";
    case completion_kind::none:
        break;
    }
    return "none";
}

// How a value completes, as the script reads it: its kind, and for a choice its words after
// a ':'.
std::string value_completion(std::string_view placeholder) {
    // "slin|ulaw|alaw" gives "choice:slin ulaw alaw"; the script strips the "choice:" and hands
    // the rest to compgen -W.
    const completion_kind k = completion_of(placeholder);
    std::string shape = kind_name(k);
    if (k == completion_kind::choice) {
        shape += ':' + choice_words(placeholder);
    }
    return shape;
}

// Null when the row describes no such flag; write_spec_function then still offers the flag but
// treats it as taking no value.
const option_spec* option_named(const command_row& row, std::string_view flag) {
    for (const option_spec& o : row.options) {
        if (o.flag == flag) {
            return &o;
        }
    }
    return nullptr;
}

// A word of the script in single quotes: the table's texts hold no quote, but a row a program
// adds might.
std::string quoted(std::string_view text) {
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The generated function returns nothing by itself: it assigns options, valued and kinds, which
// _qorlum_tool has declared local before the call, and bash's dynamic scoping makes the
// assignments land there.
void write_spec_function(std::ostream& out, std::span<const command_row* const> rows) {
    // For "COMMAND VERB": the options, those of them that take a value, and the kinds of the
    // words in order.
    out << "_qorlum_tool_spec() {\n    case \"$1\" in\n";
    for (const command_row* r : rows) {
        for (const verb_spec& v : r->verbs) {
            std::string options, valued, words;
            for (const auto flag : v.options) {
                add_word(options, flag);
                const option_spec* o = option_named(*r, flag);
                if (o != nullptr && o->type != value_type::none) {
                    add_word(valued, flag);
                }
            }
            for (const word_spec& w : v.words) {
                // Only the bare kind goes in. The script splits this list at blanks and indexes it
                // by word position, so the words of a choice would shift the kinds after it.
                add_word(words, kind_name(completion_of(w.name)));
            }
            // The blank is written even when the verb's word is empty. The driver looks up
            // "$command $verb", which for a command without verbs is the name followed by a blank,
            // and the two must match exactly.
            out << "    " << quoted(std::string(r->name) + ' ' + std::string(v.word)) << ")\n"
                << "        options=" << quoted(options) << "; valued=" << quoted(valued)
                << "; kinds=" << quoted(words) << " ;;\n";
        }
    }
    // An unknown command clears all three, so the driver finds no valued option and falls back to
    // the kind none.
    out << "    *) options=''; valued=''; kinds='' ;;\n    esac\n}\n\n";
}

// The key is command and flag without the verb, because the driver passes only those two; one flag
// therefore completes alike under all verbs of a command.
void write_value_function(std::ostream& out, std::span<const command_row* const> rows) {
    out << "_qorlum_tool_value() {\n    case \"$1 $2\" in\n";
    std::set<std::string> seen;
    for (const command_row* r : rows) {
        for (const option_spec& o : r->options) {
            const std::string key = std::string(r->name) + ' ' + std::string(o.flag);
            // When a row lists a flag twice, the first entry that takes a value decides. A second
            // arm with the same pattern would never be reached in the case statement.
            if (o.type == value_type::none || !seen.insert(key).second) {
                continue;
            }
            // A sound device is one of those the machine has now, as `devices` lists them:
            // the inputs for a recording, the outputs for the rest.
            const std::string shape =
                o.flag == "--device" ? (r->name == "record" ? "devices:input" : "devices:output")
                                     : value_completion(o.value);
            out << "    " << quoted(key) << ") echo " << quoted(shape) << " ;;\n";
        }
    }
    out << "    *) echo none ;;\n    esac\n}\n\n";
}

} // namespace

// The order of the tests decides mixed names. "NAME|DIR" holds capitals, so it is no choice and
// falls through to directory by its ending.
completion_kind completion_of(std::string_view placeholder) {
    if (lists_words(placeholder)) {
        return completion_kind::choice;
    }
    if (ends_with(placeholder, "DIR") || placeholder == "PATH") {
        return completion_kind::directory;
    }
    const std::size_t dot = placeholder.rfind('.');
    // The part after the last dot must be non-empty and all lowercase: "FILE.svg" passes, while
    // "0.5" and a name ending in a dot do not.
    const bool extension =
        dot != std::string_view::npos && dot + 1 < placeholder.size() &&
        std::all_of(placeholder.begin() + static_cast<std::ptrdiff_t>(dot + 1), placeholder.end(),
                    [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
    if (ends_with(placeholder, "FILE") || extension) {
        return completion_kind::file;
    }
    return completion_kind::none;
}

// The driver counts plain words to pick a kind. For a command without verbs and the words "--opt"
// "=" "v" before the cursor, with --opt taking a value, the loop starts at 2, passes --opt without
// skipping because '=' follows, then skips '=' together with v, and leaves n at 0: the cursor is
// on the first word. Without the '=' form, --opt skips its value itself. After "--" each word
// counts, even one that looks like an option.
void write_bash_completion(std::ostream& out, std::span<const command_row* const> rows) {
    // These stand where a command name would, so they are offered only for the first word.
    std::string commands = "--help --man --commands --version --completion";
    for (const command_row* r : rows) {
        commands += ' ' + std::string(r->name);
    }
    out << "# bash completion for qorlum-tool, written from its command table by\n"
           "# `qorlum-tool --completion bash`.\n\n";
    write_spec_function(out, rows);
    write_value_function(out, rows);
    out << "_qorlum_tool_verbs() {\n    case \"$1\" in\n";
    for (const command_row* r : rows) {
        std::string verbs;
        for (const verb_spec& v : r->verbs) {
            if (!v.word.empty()) {
                add_word(verbs, v.word);
            }
        }
        // A command whose verbs have no words gets no arm, so the function prints nothing for it.
        // The driver takes that empty answer as "no verb" and counts words from 2 instead of 3.
        if (!verbs.empty()) {
            out << "    " << quoted(r->name) << ") echo " << quoted(verbs) << " ;;\n";
        }
    }
    out << "    esac\n}\n\n";
    // The completion itself. "--opt=value" arrives as "--opt" "=" "value" (bash breaks words
    // at '='); a value completes by its kind; "--" ends the options, as the tool has it.
    out << "_qorlum_tool_complete_kind() {\n"
           "    local kind=\"$1\" cur=\"$2\"\n"
           "    case \"$kind\" in\n"
           "    dir) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
           "    file) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "    choice:*) COMPREPLY=($(compgen -W \"${kind#choice:}\" -- \"$cur\")) ;;\n"
           "    devices:*) COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" devices 2>/dev/null | "
           "awk -F '\\t' -v k=\"${kind#devices:}\" '$1 == k { print $3 }')\" -- \"$cur\")) ;;\n"
           "    *) COMPREPLY=() ;;\n"
           "    esac\n"
           "}\n\n"
           "_qorlum_tool() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" i\n"
           "    COMPREPLY=()\n"
           "    if ((COMP_CWORD > 0)); then prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"; fi\n"
           "    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
           "        prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"\n"
           "    elif [[ $cur == = ]]; then\n"
           "        cur=\"\"\n"
           "    fi\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W "
        << quoted(commands)
        << " -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local command=\"${COMP_WORDS[1]}\" verb=\"\" first=2\n"
           "    if [[ $command == --completion ]]; then\n"
           "        COMPREPLY=($(compgen -W bash -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local verbs\n"
           "    verbs=\"$(_qorlum_tool_verbs \"$command\")\"\n"
           "    if [[ -n $verbs ]]; then\n"
           "        if ((COMP_CWORD == 2)); then\n"
           "            COMPREPLY=($(compgen -W \"$verbs\" -- \"$cur\"))\n"
           "            return\n"
           "        fi\n"
           "        verb=\"${COMP_WORDS[2]}\"\n"
           "        first=3\n"
           "    fi\n"
           "    local options valued kinds\n"
           "    _qorlum_tool_spec \"$command $verb\"\n"
           "    # The value of the option before the cursor.\n"
           "    if [[ -n $prev && \" $valued \" == *\" $prev \"* ]]; then\n"
           "        _qorlum_tool_complete_kind \"$(_qorlum_tool_value \"$command\" \"$prev\")\" "
           "\"$cur\"\n"
           "        return\n"
           "    fi\n"
           "    # Which word the cursor is on: options and their values do not count.\n"
           "    local n=0 ended=0\n"
           "    for ((i = first; i < COMP_CWORD; i++)); do\n"
           "        local w=\"${COMP_WORDS[i]}\"\n"
           "        if ((ended)); then n=$((n + 1)); continue; fi\n"
           "        if [[ $w == -- ]]; then ended=1; continue; fi\n"
           "        if [[ $w == = ]]; then i=$((i + 1)); continue; fi\n"
           "        if [[ \" $valued \" == *\" $w \"* ]]; then\n"
           "            [[ ${COMP_WORDS[i + 1]} == = ]] || i=$((i + 1))\n"
           "            continue\n"
           "        fi\n"
           "        [[ \" $options \" == *\" $w \"* ]] || n=$((n + 1))\n"
           "    done\n"
           "    if ((!ended)) && [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options --help\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local -a kind_list=($kinds)\n"
           "    _qorlum_tool_complete_kind \"${kind_list[n]:-none}\" \"$cur\"\n"
           "}\n\n"
           "complete -o filenames -F _qorlum_tool qorlum-tool\n";
}

} // namespace qorlum::cli
