// The rows of the writing commands: each command once, with its usage, help, typed options and
// handlers. A command added here is taken by the tool (offline or forwarded) and by a running
// player alike, and shown by --help, COMMAND --help and the man page.
#include "control/writing_commands.h"

#include "library/state_blocks.h"

#include "library/blklist.h"

namespace qorlum {

namespace {

// Ties the hand-written "0 to 47" in edit_row and rotation_row to the real size of the message
// table. The texts cannot follow message_capacity by themselves, so a new capacity stops the build
// here until both ranges and this number are changed together.
static_assert(message_capacity == 48, "the --message range below names the table's size");

// A clock given as any time (seconds since 1970, now, +1h, 2027-01-05 09:00), within the range
// of the state's times.
constexpr option_spec now_option(std::string_view help) {
    // The two limits are those of a signed 32-bit count of seconds, so the latest clock accepted
    // is 2038-01-19 03:14:07 UTC. Only the help differs between the commands that take --now;
    // flag, type and range stay in step because they are written once here.
    return {"--now", "TIME", help, value_type::time, INT32_MIN, INT32_MAX};
}

// An option stands in three places that must agree: the usage text, the list of option
// descriptions, and the form's .options, which names it again by its flag. The table checks only
// the shape of a value: --message 48 is a whole number and passes, and the missing entry is found
// later. Likewise "25/12/98" is just 8-bit text here; the editor's rules give it a meaning, as
// they do for --days and --importance, whose descriptions carry no type. The 27 characters in the
// help of --name are name_edit_limit in schedule_editor.h.
const command_row edit_row{
    "edit",
    {"edit DIR --message INDEX [--name TEXT] [--commence-date TEXT] [--commence-time TEXT] "
     "[--expiry-date TEXT] [--expiry-time TEXT] [--from TEXT] [--to TEXT] [--days LIST] "
     "[--importance LEVEL]"},
    "change a message's name and schedule as the schedule editor does",
    "Each option is typed into the editor's field and read as the editor reads it; the message "
    "then follows its schedule again. Prints the record as JSON. Holds the installation's lock.",
    {{.flag = "--message",
      .value = "INDEX",
      .help = "the message's place in qorlum-tool state dump DIR",
      .type = value_type::integer,
      .lo = INT64_MIN, // past the table is "no such message", not a bad number
      .hi = INT64_MAX,
      .range = "0 to 47",
      .required = true},
     {"--name", "TEXT", "the name, up to 27 characters of 8-bit text", value_type::latin1},
     {"--commence-date", "TEXT", "a date such as 25/12/98, or immediate", value_type::latin1},
     {"--commence-time", "TEXT", "a time such as 9:30 or 3pm", value_type::latin1},
     {"--expiry-date", "TEXT", "a date such as 25/12/98, or never", value_type::latin1},
     {"--expiry-time", "TEXT", "a time such as 18:00", value_type::latin1},
     {"--from", "TEXT", "the start of the daily window, a time", value_type::latin1},
     {"--to", "TEXT", "the end of the daily window, a time", value_type::latin1},
     {"--days", "LIST", "the weekdays ticked, such as Mon,Wed,Sun (\"\" for none)"},
     {"--importance", "very-low|low|normal|high|very-high", "how often the message plays"}},
    {{.words = {{"DIR"}},
      .options = {"--message", "--name", "--commence-date", "--commence-time", "--expiry-date",
                  "--expiry-time", "--from", "--to", "--days", "--importance"},
      .writes = true,
      .run = edit_handler}},
};

// One form serves both reading and storing, which writes_with_options_only tells apart: `settings
// DIR` just prints, while `settings DIR --level 40` stores. --json changes the shape of the answer
// and stores nothing, hence shapes_output. The level is stricter than in the dialog:
// read_level_edit turns 150 into a stored 100 and "abc" into 0, whereas here both are refused
// before settings_handler runs. --device has no such check in the table, since its value may be a
// name or an index.
const command_row settings_row{
    "settings",
    {"settings DIR [--level N] [--device NAME|INDEX] [--json]"},
    "show or set the on-hold level and the output device",
    "Prints the level, the device list the settings dialog shows and the device played on. "
    "With --level or --device it stores them as the dialog does, under the installation's lock, "
    "and prints the stored settings.",
    // The dialog reads whatever its edit holds as atoi does ("abc" is 0); a shell's typo must
    // not silence the callers that way, so the command line takes only a level it can store.
    {{"--level", "N", "the on-hold level, a whole number from 0 to 100", value_type::integer, 0,
      max_on_hold_level},
     {"--device", "NAME|INDEX",
      "the output device, by the name qorlum-tool devices lists or by its place in the list"},
     {.flag = "--json",
      .help = "print the settings as one JSON object: on_hold_level, output_device and the "
              "devices with their id, key, name and whether they are played on",
      .type = value_type::none,
      .shapes_output = true}},
    {{.words = {{"DIR"}},
      .options = {"--level", "--device", "--json"},
      .writes = true,
      .run = settings_handler,
      .writes_with_options_only = true}},
};

// Both usages share one form, so what keeps them apart is the .excludes on --pack: a pack file and
// disks cannot be given together, while --disk may come once per disk. With neither,
// import_prepare looks for a waiting pack before the lock is taken or the words are sent, so an
// import with nothing to do fails early and changes nothing. --now is good only for an offline
// import, and playing_refusal is the answer when a player runs.
const command_row import_row{
    "import",
    {"import DIR [--pack FILE] [--now TIME]", "import DIR --disk PATH [--disk PATH ...]"},
    "import a pack into an installation",
    "Imports a pack as the load dialog does and saves the state, under the installation's lock. "
    "Without --pack or --disk it imports audpck.qor from DIR or from the stored load source "
    "directory, as the player does, and deletes it when applied. Exit 0 "
    "when the pack was applied with every sound; 1 when it was refused, stopped or short of "
    "sounds (a refused pack changes nothing); 2 for bad arguments.",
    {{.flag = "--pack",
      .value = "FILE",
      .help = "the pack file to import; it is kept",
      .excludes = "--disk"},
     {.flag = "--disk",
      .value = "PATH",
      .help = "a directory holding one disk of a disk pack; give every disk, in any order",
      .repeats = true},
     now_option("the clock of the import, in seconds since 1970 (default: now)")},
    {{.words = {{"DIR"}},
      .options = {"--pack", "--disk", "--now"},
      .writes = true,
      .run = import_handler,
      .playing_refuses = "--now",
      .playing_refusal = "--now: a running player imports at its own clock; leave --now out",
      .prepare = import_prepare}},
};

// The first word picks one of three forms, and each has its own handler, words and options. The
// options described above belong to add alone, because list and delete name none in .options. list
// leaves .writes unset, as it only reads. The INDEX of delete is a plain word and not an option,
// and its limits let any 64-bit integer through, so whether such an entry exists is left to
// message_delete_handler. A new verb needs a form here and a line in the usage.
const command_row message_row{
    "message",
    {"message add DIR AUDIOFILE [--name TEXT] [--now TIME]", "message list DIR",
     "message delete DIR INDEX"},
    "add, list and delete user messages",
    "add makes a new user message as New User Message does and gives it the audio of any file "
    "libsndfile reads (mixed to mono and resampled to 11025 Hz; a 16-bit mono 11025 Hz file is "
    "taken sample for sample; - reads it from standard input), levelled for the phone exactly as "
    "a recording of the same samples is, and prints the entry as JSON with its speech level and "
    "gain. list prints the user "
    "messages the record dialog lists, with their indices; delete gives one's audio up as the "
    "dialog's Delete does. The writing verbs hold the installation's lock; beside a running "
    "player (qorlumr or serve) add hands the samples to it and prints its answer (--now is "
    "refused "
    "then: the player uses its own clock). Exit 0 when done; 1 "
    "when the recording is silent or 2 seconds or shorter, or the table is full (nothing "
    "changed); 2 for bad arguments, a file that cannot be read or written, or a locked "
    "installation.",
    {{"--name", "TEXT", "the new message's name (default \"User Message\")", value_type::latin1},
     now_option("the clock the message is made at (default: now)")},
    {{.word = "add",
      .words = {{"DIR"}, {"AUDIOFILE"}},
      .options = {"--name", "--now"},
      .writes = true,
      .run = message_add_handler,
      .playing_refuses = "--now",
      .playing_refusal = "--now: a running player adds the message at its own clock; leave --now "
                         "out"},
     {.word = "list", .words = {{"DIR"}}, .run = message_list_handler},
     {.word = "delete",
      .words = {{"DIR"}, {"INDEX", value_type::integer, INT64_MIN, INT64_MAX}},
      .writes = true,
      .run = message_delete_handler}},
};

// The usage shows --message and --rate as a pair, but the table does not tie them: neither is
// marked required and neither names the other, so rotation_handler has to deal with one given
// alone. The words for --rate are also listed only in its help. Setting a rate is not always
// repeatable: `--rate inactive` run twice on the same message puts it back on its schedule, so a
// script must not blindly send it again.
const command_row rotation_row{
    "rotation",
    {"rotation DIR [--message INDEX --rate inactive|normal|high] [--json]"},
    "list the messages with their rotation rate, or set one as the main window's buttons do",
    "Without --rate prints the messages the main window lists (index, rate, name), each with "
    "the rate its Inactive, Normal and High buttons show; with --json also what the schedule "
    "editor shows for each. With --message and --rate it runs that button's command on the "
    "message as it stands now (a second Inactive returns an entry to its schedule, as a second "
    "click does), under the installation's lock or in the running player, and prints the row.",
    {{.flag = "--message",
      .value = "INDEX",
      .help = "the message's index as the list prints it",
      .type = value_type::integer,
      .lo = INT64_MIN, // past the table is "no such message", not a bad number
      .hi = INT64_MAX,
      .range = "0 to 47"},
     {"--rate", "RATE", "inactive, normal or high"},
     {.flag = "--json",
      .help = "print the rows as JSON: index, name, rate, user_message and the editor's fields",
      .type = value_type::none,
      .shapes_output = true}},
    {{.words = {{"DIR"}},
      .options = {"--message", "--rate", "--json"},
      .writes = true,
      .run = rotation_handler,
      .writes_with_options_only = true}},
};

// A row defined above takes effect only once its address is listed here. The array takes its size
// from the list, so there is no count to keep in step.
const command_row* const rows[] = {&import_row, &edit_row, &message_row, &settings_row,
                                   &rotation_row};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it and
// the pointers in it.
std::span<const command_row* const> writing_commands() {
    return rows;
}

} // namespace qorlum
