// qorlum-tool's failures: one line on stderr, exit status 2, nothing on stdout, nothing written.
#include "core/library_support.h"
#include "file_size_limit.h"
#include "tool_errors.h"
#include "tool_run_support.h"

#include "model/program.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace qorlum {
namespace {

using test::temp_dir;
namespace fs = std::filesystem;

// A constant clock for saved_state, handed to program as a function: whatever program takes from
// it is the same in every run. The value must fit the signed 32-bit return type, whose top is
// 2147483647.
std::int32_t fixed_now() {
    return 1750000000;
}

// "@" in an argument stands for the installation directory of the case.
struct failure_case {
    // Becomes the last part of the test's name through the generator at the end of the
    // instantiation, so it must be unique among the rows and made of letters, digits and
    // underscores, as googletest demands.
    const char* name;
    // The arguments after the program's name; an empty list runs the program with none.
    std::vector<std::string> args;
    // Called after the state is saved and before the snapshot is taken, so the damage belongs to
    // the state the run must leave alone.
    std::function<void(const fs::path&)> prepare; // damages the directory, may be empty
    // Compared as it stands, with no "@" replaced. A row whose message quotes a path therefore
    // ends its text at the opening quote, as in `no such directory: "`.
    const char* says;                             // part of the error line
    // Last and with a default, so that a row for qorlum-tool can leave it out; the screenshot rows
    // give QORLUM_SHOT instead.
    const char* program = QORLUM_TOOL;
};

// googletest finds this by argument-dependent lookup, so it stays in the namespace of
// failure_case. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.name;
}

// Gives every case here a valid state file to begin with, so that a refusal comes from the case's
// own arguments or damage and not from an empty directory.
void saved_state(const fs::path& dir) {
    program p(dir, fixed_now);
    // The edit rows depend on what this puts in the table: index 0 must be an entry that can be
    // edited, and index 2 must lie past the end ("no such message").
    test::fill_program(p, 2, 1, 0);
    if (!save_state(p)) {
        // An ASSERT in this helper would return to the caller alone and let the test go on without
        // its state file; abort ends the run at once.
        std::abort();
    }
}

class tool_failure : public testing::TestWithParam<failure_case> {};

// Saves a state, lets the row damage it, puts the real directory in place of "@", then runs the
// program between two snapshots that must be equal. The scratch directory handed to the run is
// separate from the installation, so what lands there does not enter the comparison.
TEST_P(tool_failure, one_line_exit_two_nothing_written) {
    const auto& c = GetParam();
    temp_dir dir, scratch;
    saved_state(dir.path());
    // Rows without damage give `{}`, an empty std::function; calling one would throw
    // std::bad_function_call.
    if (c.prepare) {
        c.prepare(dir.path());
    }
    // A copy, because the parameter is const and the placeholders are replaced in place.
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
        // front() needs at least one character, so a row must not pass an empty argument. An "@"
        // counts at the start alone: "@" becomes the directory itself, since substr(1) of a
        // one-character string is empty, and "@/p.raw" becomes the directory followed by "/p.raw".
        if (a.front() == '@') {
            a = dir.path().string() + a.substr(1);
        }
    }
    // Taken after prepare: taken earlier, the swap made by state_is_directory would look like
    // something the program had written.
    const auto before = test::snapshot(dir.path());
    // run_program takes the executable from the row, where run_tool, used further down, is given
    // arguments alone.
    auto r = test::run_program(c.program, args, scratch.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // An ASSERT, because back() below is undefined on an empty string.
    ASSERT_FALSE(r.err.empty());
    // Together with the next check this means exactly one complete line: one newline in all, and
    // it is the last character. The row whose command holds a newline relies on the tool showing
    // it as \x0A; printed raw it would make the count 2.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The rows place their outputs inside the installation ("@/p.raw", "@/t.svg", "@/new.pub"), so
    // an output file begun before the refusal is caught here too.
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Makes the state impossible to read as a file while its name still exists. Unlike a permission
// bit, this also holds when the tests run as root.
void state_is_directory(const fs::path& dir) {
    // The file has to go first: create_directory fails where a plain file already has the name.
    fs::remove(dir / state_file_name);
    fs::create_directory(dir / state_file_name);
}

// Each row gives name, arguments, damage, expected text and, for another executable, the program.
// As the exit status is 2 throughout, the text alone tells one reason from another, so make it as
// specific as the message allows. Rows on a numeric range go one past its top, such as 194784
// against "0 to 194783" or 86401 against "0 to 86400". Rows expecting "bad arguments" may name
// files that do not exist: import_disk_and_pack has to be refused for its options before a.qor is
// looked for.
INSTANTIATE_TEST_SUITE_P(
    cases, tool_failure,
    testing::Values(
        failure_case{"no_command", {}, {}, "bad arguments"},
        failure_case{"unknown_command", {"frobnicate", "@"}, {}, "unknown command \"frobnicate\""},
        // A misspelt option is named with the nearest one the command takes, in one line.
        failure_case{"misspelt_seconds",
                     {"render", "@", "--start", "0", "--secnds", "5", "--out", "@/p.raw"},
                     {},
                     "bad arguments: unknown option \"--secnds\" (did you mean --seconds?); "
                     "qorlum-tool render --help"},
        failure_case{"misspelt_device",
                     {"play", "@", "--devce", "null"},
                     {},
                     "unknown option \"--devce\" (did you mean --device?); qorlum-tool play"},
        failure_case{"misspelt_json_after_equals",
                     {"status", "@", "--jsno=1"},
                     {},
                     "unknown option \"--jsno\" (did you mean --json?)"},
        failure_case{"misspelt_importance",
                     {"edit", "@", "--message", "0", "--importnce", "5"},
                     {},
                     "unknown option \"--importnce\" (did you mean --importance?)"},
        failure_case{"option_cut_short",
                     {"render", "@", "--start", "0", "--sec", "5", "--out", "@/p.raw"},
                     {},
                     "unknown option \"--sec\" (did you mean --seconds?)"},
        failure_case{"option_of_no_kind",
                     {"settings", "@", "--colour", "red"},
                     {},
                     "unknown option \"--colour\"; qorlum-tool settings --help"},
        failure_case{"unknown_short_option",
                     {"status", "@", "-j"},
                     {},
                     "unknown option \"-j\"; qorlum-tool status --help"},
        failure_case{"unknown_command_with_a_newline",
                     {"two\nlines", "@"},
                     {},
                     "unknown command \"two\\x0Alines\""},
        failure_case{"long_input_quoted_to_60_characters",
                     {"schedule", "@", "--at", std::string(300, '9')},
                     {},
                     "--at \"999999999999999999999999999999999999999999999999999999999999...\" "
                     "(-2147483648 to 2147483647)"},
        failure_case{"render_out_of_another_kind",
                     {"render", "@", "--start", "0", "--seconds", "1", "--out", "@/p.mp3"},
                     {},
                     "the name ends in .wav, .flac or .raw"},
        failure_case{"render_out_without_extension",
                     {"render", "@", "--start", "0", "--seconds", "1", "--out", "@/p"},
                     {},
                     "bad option value"},
        failure_case{"render_to_standard_output_without_a_format",
                     {"render", "@", "--start", "0", "--seconds", "1", "--out", "-"},
                     {},
                     "give --format wav, flac or raw"},
        failure_case{"render_format_of_no_kind",
                     {"render", "@", "--start=0", "--seconds=1", "--out=-", "--format=mp3"},
                     {},
                     "--format \"mp3\" (wav, flac or raw)"},
        failure_case{"render_two_outputs_on_standard_output",
                     {"render", "@", "--start", "0", "--seconds", "1", "--out", "-", "--format",
                      "raw", "--timeline", "-"},
                     {},
                     "each would write to standard output"},
        failure_case{"render_at_level_without_a_sound_file",
                     {"render", "@", "--start", "0", "--seconds", "1", "--levels", "--at-level"},
                     {},
                     "bad arguments"},
        failure_case{"switch_given_a_value", {"status", "@", "--watch=yes"}, {}, "bad arguments"},
        failure_case{"completion_for_another_shell", {"--completion", "zsh"}, {}, "bash"},
        failure_case{"render_seconds_past_a_wav_file",
                     {"render", "@", "--start", "0", "--seconds", "194784", "--out", "@/p.wav"},
                     {},
                     "--seconds \"194784\" (0 to 194783)"},
        failure_case{
            "render_phone_seconds_past_a_wav_file",
            {"render", "@", "--start", "0", "--seconds", "268436", "--phone", "--out", "@/p.wav"},
            {},
            "--seconds \"268436\" (0 to 268435)"},
        failure_case{"render_negative_seconds",
                     {"render", "@", "--start", "0", "--seconds", "-1", "--out", "@/p.raw"},
                     {},
                     "--seconds \"-1\": N, or N with s, m, h or d"},
        failure_case{"render_timeline_past_a_day",
                     {"render", "@", "--start", "0", "--seconds", "86401", "--timeline", "@/t.svg"},
                     {},
                     "--seconds \"86401\" (0 to 86400)"},
        failure_case{"render_timeline_as_png",
                     {"render", "@", "--start", "0", "--seconds", "1", "--timeline", "@/t.png"},
                     {},
                     "SVG only"},
        failure_case{"render_nothing_to_make",
                     {"render", "@", "--start", "0", "--seconds", "1"},
                     {},
                     "bad arguments"},
        failure_case{"render_phone_without_out",
                     {"render", "@", "--start", "0", "--seconds", "1", "--levels", "--phone"},
                     {},
                     "bad arguments"},
        failure_case{"render_start_not_a_number",
                     {"render", "@", "--start", "soon", "--seconds", "1", "--out", "@/p.wav"},
                     {},
                     "--start \"soon\": seconds since 1970, now, +N or -N"},
        failure_case{"play_seconds_out_of_range",
                     {"play", "@", "--seconds", "31536001"},
                     {},
                     "--seconds \"31536001\" (0 to 31536000)"},
        failure_case{"state_alone", {"state"}, {}, "bad arguments"},
        failure_case{"state_without_dir", {"state", "dump"}, {}, "bad arguments"},
        failure_case{"state_unknown_verb", {"state", "list", "@"}, {}, "bad arguments"},
        failure_case{"state_extra_argument", {"state", "dump", "@", "more"}, {}, "bad arguments"},
        failure_case{"dump_missing_dir",
                     {"state", "dump", "@/nowhere"},
                     {},
                     "not an installation directory"},
        failure_case{
            "dump_a_file", {"state", "dump", "@/qorlum.dat"}, {}, "not an installation directory"},
        failure_case{
            "dump_state_is_a_directory", {"state", "dump", "@"}, state_is_directory, "cannot read"},
        failure_case{"schedule_without_at", {"schedule", "@"}, {}, "bad arguments"},
        failure_case{"schedule_at_without_value", {"schedule", "@", "--at"}, {}, "bad arguments"},
        failure_case{"schedule_without_dir", {"schedule", "--at", "0"}, {}, "bad arguments"},
        failure_case{"schedule_at_not_a_number",
                     {"schedule", "@", "--at", "noon"},
                     {},
                     "bad option value: --at \"noon\": seconds since 1970, now"},
        failure_case{"schedule_at_past_32_bits",
                     {"schedule", "@", "--at", "2147483648"},
                     {},
                     "not a number"},
        failure_case{"schedule_at_trailing_text",
                     {"schedule", "@", "--at", "12x"},
                     {},
                     "--at \"12x\": seconds since"},
        failure_case{"schedule_missing_dir",
                     {"schedule", "@/nowhere", "--at", "0"},
                     {},
                     "not an installation directory"},
        failure_case{"import_without_dir", {"import"}, {}, "bad arguments"},
        failure_case{"import_now_without_value", {"import", "@", "--now"}, {}, "bad arguments"},
        failure_case{"import_now_not_a_number",
                     {"import", "@", "--now", "x"},
                     {},
                     "--now \"x\": seconds since"},
        failure_case{
            "import_missing_dir", {"import", "@/nowhere"}, {}, "not an installation directory"},
        failure_case{
            "import_missing_pack", {"import", "@", "--pack", "@/none.qor"}, {}, "cannot read"},
        failure_case{
            "import_state_is_a_directory", {"import", "@"}, state_is_directory, "cannot read"},
        failure_case{"pack_alone", {"pack"}, {}, "bad arguments"},
        failure_case{
            "pack_build_without_output", {"pack", "build", "@/m.json"}, {}, "bad arguments"},
        failure_case{"pack_build_missing_manifest",
                     {"pack", "build", "@/m.json", "-o", "@/out.qor"},
                     {},
                     "cannot read"},
        failure_case{"pack_build_manifest_not_json",
                     {"pack", "build", "@/qorlum.dat", "-o", "@/out.qor"},
                     {},
                     "bad manifest"},
        failure_case{"import_disk_without_value", {"import", "@", "--disk"}, {}, "bad arguments"},
        failure_case{"import_disk_and_pack",
                     {"import", "@", "--pack", "@/a.qor", "--disk", "@"},
                     {},
                     "bad arguments"},
        failure_case{"pack_build_no_disks",
                     {"pack", "build", "@/m.json", "--disks", "0", "-o", "@/out"},
                     {},
                     "not a number"},
        failure_case{
            "pack_build_cuts_descending",
            {"pack", "build", "@/m.json", "--disks", "3", "--cuts", "900,50", "-o", "@/out"},
            {},
            "not a number"},
        failure_case{"pack_build_cuts_without_disks",
                     {"pack", "build", "@/m.json", "--cuts", "50", "-o", "@/out"},
                     {},
                     "bad arguments"},
        failure_case{
            "pack_inspect_missing_file", {"pack", "inspect", "@/none.qor"}, {}, "cannot read"},
        failure_case{"edit_without_message", {"edit", "@"}, {}, "bad arguments"},
        failure_case{"edit_message_without_value", {"edit", "@", "--message"}, {}, "bad arguments"},
        failure_case{"edit_without_dir", {"edit", "--message", "0"}, {}, "bad arguments"},
        failure_case{"edit_option_twice",
                     {"edit", "@", "--message", "0", "--name", "a", "--name", "b"},
                     {},
                     "bad arguments"},
        failure_case{"edit_unknown_option",
                     {"edit", "@", "--message", "0", "--colour", "red"},
                     {},
                     "bad arguments"},
        failure_case{"edit_name_without_value",
                     {"edit", "@", "--message", "0", "--name"},
                     {},
                     "bad arguments"},
        failure_case{
            "edit_index_not_a_number", {"edit", "@", "--message", "first"}, {}, "not a number"},
        failure_case{
            "edit_index_past_the_table", {"edit", "@", "--message", "2"}, {}, "no such message"},
        failure_case{
            "edit_negative_index", {"edit", "@", "--message", "-1"}, {}, "no such message"},
        failure_case{"edit_unknown_day",
                     {"edit", "@", "--message", "0", "--days", "Mon,Xyz"},
                     {},
                     "bad option value"},
        failure_case{"edit_empty_day_in_a_list",
                     {"edit", "@", "--message", "0", "--days", "Mon,,Tue"},
                     {},
                     "bad option value"},
        failure_case{"edit_unknown_importance",
                     {"edit", "@", "--message", "0", "--importance", "urgent"},
                     {},
                     "bad option value"},
        failure_case{"edit_name_without_8_bit_form",
                     {"edit", "@", "--message", "0", "--name", "\xE2\x82\xAC 5"},
                     {},
                     "bad option value"},
        failure_case{"screenshot_help_without_its_document",
                     {"@", "out.png", "--dialog", "help"},
                     {},
                     "cannot read",
                     QORLUM_SHOT},
        failure_case{"screenshot_edit_without_a_message",
                     {"@", "@/edit.png", "--dialog", "edit"},
                     [](const fs::path& dir) { fs::remove(dir / state_file_name); },
                     "no such message",
                     QORLUM_SHOT},
        failure_case{"channel_publish_to_a_missing_directory",
                     {"channel", "publish", "@/nowhere", "@/a.qor", "--key", "@/s.key"},
                     {},
                     "no such directory: \""},
        failure_case{"fleet_of_missing_reports", {"fleet", "@/nowhere"}, {}, "no such directory"},
        failure_case{"keygen_over_an_existing_file",
                     {"channel", "keygen", "@/new.pub", "@/qorlum.dat", "--unencrypted"},
                     {},
                     "the file exists: \""},
        failure_case{"keygen_with_an_empty_password_file",
                     {"channel", "keygen", "@/new.pub", "@/new.key", "--password-file", "@/pw"},
                     [](const fs::path& dir) { test::write_bytes(dir / "pw", {'\n'}); },
                     "password not taken"},
        failure_case{"edit_missing_dir",
                     {"edit", "@/nowhere", "--message", "0"},
                     {},
                     "not an installation directory"},
        failure_case{"edit_state_is_a_directory",
                     {"edit", "@", "--message", "0"},
                     state_is_directory,
                     "cannot read"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST beside the parameterised ones, because it needs another way of running the tool:
// root reads a file whatever its mode, so the refusal can be seen only by a process without
// privileges. googletest lists the table's cases under "cases/tool_failure", apart from this one.
TEST(tool_failure, unreadable_state_file) {
    temp_dir dir, scratch;
    saved_state(dir.path());
    // The directory may be entered by anyone; only the state file is closed to all.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Comes after saved_state, which has to write the file first. The default option of
    // fs::permissions replaces the whole mode, so the owner loses access as well.
    fs::permissions(dir / state_file_name, fs::perms::none);
    // Both verbs have to read the state before they can do anything else; the verb is added to the
    // status and output checks because a loop does not show which turn failed.
    for (const char* verb : {"dump", "roundtrip"}) {
        auto r = test::run_tool_unprivileged({"state", verb, dir.path()}, scratch.path());
        EXPECT_EQ(r.status, 2) << verb;
        EXPECT_EQ(r.out, "") << verb;
        EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    }
}

// A save's temporary file is named per process, so nothing can be put in its way; a file size
// limit below any state file's size, as a full disk would, stops it instead. The tool inherits
// the limit, and SIGXFSZ ignored, from this process.
using test::file_size_limit;

// A writer whose state file cannot be written whole (a full disk) says so and leaves the
// installation as it was.
class writer_cannot_write : public testing::TestWithParam<std::vector<std::string>> {};

// Runs a command that would succeed with room on the disk, under a limit that no state file fits,
// and expects the old state to survive the failed save.
TEST_P(writer_cannot_write, one_line_exit_two_nothing_changed) {
    temp_dir dir, scratch;
    saved_state(dir.path());
    const auto before = test::snapshot(dir.path());
    std::vector<std::string> args = GetParam();
    // The directory goes after the command, or after the verb for "state", which has two words:
    // {"state", "roundtrip"} gets it at index 2, {"edit", "--message", "0"} at index 1, giving
    // `edit DIR --message 0`. A new row whose command takes a verb needs its own case here.
    args.insert(args.begin() + 1 + (args[0] == "state" ? 1 : 0), dir.path().string());
    // Declared outside the block so that the result outlives the limit and is checked after it.
    test::tool_result r;
    {
        // The limit is set on this process for the tool to inherit, so nothing but the run belongs
        // in its block. 400 lies below the 506 bytes of the smallest state file, so the write
        // stops partway whatever the state holds.
        const file_size_limit limit(400); // a state file has 506 bytes at least
        r = test::run_tool(args, scratch.path());
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    // Both halves of a failed save count here: the earlier state file must be intact, and the
    // partly written temporary file must not stay in the directory.
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// The case is named by its command alone, "state" or "edit". A second row for either command would
// repeat a name, which googletest rejects, so it would need a longer name from the generator.
INSTANTIATE_TEST_SUITE_P(writers, writer_cannot_write,
                         testing::Values(std::vector<std::string>{"state", "roundtrip"},
                                         std::vector<std::string>{"edit", "--message", "0"}),
                         [](const auto& info) { return info.param[0]; });

TEST(tool_errors_test, every_code_says_what_to_do) {
    // Relies on the codes running from 0 without gaps and on code_count standing last in the enum;
    // a code added before it is then covered with no change here.
    for (int i = 0; i < static_cast<int>(error_code::code_count); ++i) {
        EXPECT_FALSE(error_advice(static_cast<error_code>(i)).empty()) << "code " << i;
    }
}

// `shown` is what stands between the quotes; `cut` adds the "..." of a cut.
struct quote_case {
    const char* name;
    // std::string and not a C string, so that a row can hold a NUL byte: std::string("a\0b", 3)
    // keeps all three.
    std::string input;
    // Already escaped and already shortened, exactly as the tool should print it.
    std::string shown;
    // False by default, so rows whose input is shown whole leave it out.
    bool cut = false;
};

// Prints the row's name in place of the struct's bytes, as for failure_case.
void PrintTo(const quote_case& c, std::ostream* os) {
    *os << c.name;
}

class quoted_input : public testing::TestWithParam<quote_case> {};

// Builds the expected text once and checks both functions against it, which also pins down how
// they relate: clipped_input is quoted_input without the two quotes.
TEST_P(quoted_input, shows_at_most_60_characters_on_one_line) {
    const quote_case& c = GetParam();
    std::string want = "\"";
    want.append(c.shown);
    // The dots stand inside the closing quote, so they belong to the clipped form as well.
    want.append(c.cut ? "...\"" : "\"");
    // The qualification is needed: the fixture has the function's name, and an unqualified
    // quoted_input in this body would mean the class.
    EXPECT_EQ(qorlum::quoted_input(c.input), want);
    // Drops the first and last character, the quotes. For 61 times "a", want has 65 characters and
    // 63 remain: 60 letters and three dots. For empty input want is just two quotes, and substr(1,
    // 0) gives an empty string.
    EXPECT_EQ(qorlum::clipped_input(c.input), want.substr(1, want.size() - 2));
}

// Repeats a piece of any length in bytes, so a multi-byte UTF-8 character can be repeated whole.
// It returns a string by value, which lets a row append to the result.
std::string repeated(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s.append(piece);
    }
    return s;
}

// The limit counts characters, not bytes: 61 three-byte characters are 183 bytes, and 60 of them,
// 180 bytes, are shown. In utf8_never_split 59 letters come before two such characters; a cut at
// byte 60 would fall inside the first, which is expected whole as the 60th character. Bytes that
// form no valid sequence are escaped one by one, and reading resumes at the next byte, so in
// broken_utf8_escaped the "x" between them stays readable.
INSTANTIATE_TEST_SUITE_P(
    cases, quoted_input,
    testing::Values(quote_case{"empty", "", ""}, quote_case{"short", "noon", "noon"},
                    quote_case{"exactly_the_limit", repeated("a", 60), repeated("a", 60)},
                    quote_case{"one_past_the_limit", repeated("a", 61), repeated("a", 60), true},
                    quote_case{"utf8_counts_a_character_once", repeated("\xE2\x82\xAC", 61),
                               repeated("\xE2\x82\xAC", 60), true},
                    quote_case{"utf8_never_split",
                               repeated("a", 59).append(repeated("\xE2\x82\xAC", 2)),
                               repeated("a", 59).append("\xE2\x82\xAC"), true},
                    quote_case{"control_characters_escaped", "a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
                    quote_case{"nul_escaped", std::string("a\0b", 3), "a\\x00b"},
                    quote_case{"broken_utf8_escaped", "\xE2\x82x\xFF", "\\xE2\\x82x\\xFF"},
                    quote_case{"cut_sequence_at_the_end", "ab\xC3", "ab\\xC3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the messages distinct, which the failure table needs: with the exit status the same for
// its refusals, two codes sharing a text could not be told apart.
TEST(tool_errors_test, every_code_has_its_own_text) {
    // Holds views and not copies, so the text error_text returns must outlive the loop.
    std::set<std::string_view> seen;
    for (int i = 0; i < static_cast<int>(error_code::code_count); ++i) {
        auto text = error_text(static_cast<error_code>(i));
        EXPECT_FALSE(text.empty()) << "code " << i;
        // "error" is what a code without a text of its own gets. The set would notice that only
        // from the second such code on; this check catches the first.
        EXPECT_NE(text, "error") << "code " << i << " has only the fallback text";
        // insert reports false in `second` when an equal text is already there, so the failure
        // names the later of the two codes.
        EXPECT_TRUE(seen.insert(text).second) << "code " << i << " repeats \"" << text << "\"";
    }
}

} // namespace
} // namespace qorlum
