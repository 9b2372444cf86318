// The table of qorlum-tool's commands and options. A command added to the tool gets its entry
// here; the tool's tests fail for a registered command that has none.
#include "tool_help.h"

namespace qorlum::tool {

namespace {

// Each row follows the member order of command_help: name, synopses, summary, text, options.
// Adjacent literals are joined by the compiler, so a wrapped sentence needs its space inside the
// quotes, and a comma lost between two synopses still compiles but fuses them into one. Limits
// quoted in the texts are plain words, not tied to the code that enforces them, and must be kept
// in step by hand. The WAV limit, for instance, follows from the format's 32-bit sizes: 194783
// seconds × 11025 samples × 2 bytes is 4294965150, just under 4294967296, and one more second
// would pass it.
const std::vector<command_help> table = {
    {"play",
     {"play DIR [--device NAME] [--seconds N]"},
     "play an installation's programme through a sound device",
     "Plays the programme of the installation in DIR headless, as the player does, and holds the "
     "installation's lock while it plays. The first line on stdout is \"start EPOCH\": render "
     "from that EPOCH gives the same programme. A device that fails is retried every 5 seconds. "
     "SIGTERM, SIGINT and SIGHUP end it. Exit 0 when it played; 1 when the device never opened; "
     "2 for bad arguments or a locked installation.",
     {{"--device", "NAME",
       "play on this ALSA device for this run only (qorlum-tool devices "
       "lists them); the stored choice is kept"},
      {"--seconds", "N", "stop after N seconds (0 to 31536000); without it, play until a signal"}}},
    {"serve",
     {"serve DIR [--device NAME]",
      "serve DIR --stdout [--rate 8000|16000|11025] [--format slin|ulaw|alaw]"},
     "the headless player for unattended play, with systemd readiness and a PBX feed",
     "Plays the installation in DIR for as long as it runs, holding its lock, retrying the output "
     "and saving when idle, and logs one line per event that matters on stderr. It reports "
     "readiness and pings the watchdog under systemd, and answers qorlum-tool status and the "
     "writing commands on qorlum.sock in DIR. SIGTERM ends it with exit 0.",
     {{"--device", "NAME", "play on this ALSA device"},
      {"--stdout", "",
       "write the live programme to standard output in real time instead of "
       "a sound device; a closed pipe ends it with exit 0"},
      {"--rate", "8000|16000|11025", "the sample rate of --stdout (default 8000)"},
      {"--format", "slin|ulaw|alaw", "16-bit linear, or G.711 mu-law or A-law (default slin)"}}},
    {"status",
     {"status DIR [--watch]"},
     "what a running player plays now",
     "Asks the player running in DIR (qorlumr or serve) what it plays: state, music and message "
     "by name, the countdown to the next message, the device, the level, the last import and "
     "save. Exit 2 when no player runs there.",
     {{"--watch", "", "keep going and print a line per event"}}},
    {"devices",
     {"devices"},
     "list the sound devices",
     "Prints the output and input devices, one a line: kind, id, ALSA name, description.",
     {}},
    {"render",
     {"render DIR --start EPOCH --seconds N --out FILE.wav|.flac|.raw [--events FILE.jsonl] "
      "[--phone | --rate 8000|11025|16000]",
      "render DIR --start EPOCH --seconds N [--out FILE] [--timeline FILE.svg] [--levels]"},
     "write the programme to a file, draw it, or report its levels",
     "Renders N seconds of the programme of the installation in DIR as the player would play it "
     "from EPOCH (16-bit mono, 11025 Hz). The installation is only read. At least one of --out, "
     "--timeline and --levels is needed. Exit 0 when everything asked for was written; 2 "
     "otherwise.",
     {{"--start", "EPOCH", "the clock at the start, in seconds since 1970 (play prints it)"},
      {"--seconds", "N",
       "how long; a WAV file holds at most 194783 seconds at 11025 Hz, a "
       "timeline at most 86400"},
      {"--out", "FILE",
       "the sound file: .wav and .flac through libsndfile, .raw as bare "
       "little-endian 16-bit samples; other names are refused"},
      {"--events", "FILE.jsonl",
       "one JSON line per sequencer event: sample, state, next_state, "
       "current_message, current_music, countdown"},
      {"--phone", "",
       "write --out as a telephone line carries it: resampled to 8000 Hz, "
       "through G.711 mu-law and decoded back to 16 bits"},
      {"--rate", "8000|11025|16000",
       "resample --out to this rate exactly as serve --stdout resamples the "
       "live programme, for a telephone system that plays files (not with --phone)"},
      {"--timeline", "FILE.svg",
       "draw the programme: time across, a lane for music (its height "
       "the music's gain, so ducking shows) and one for messages "
       "with their names; SVG only"},
      {"--levels", "",
       "print the loudness per minute of music alone, music under speech and "
       "speech (EBU R 128, LUFS), the speech-to-music ratio while messages "
       "play, and every silence longer than two seconds"}}},
    {"state",
     {"state dump DIR", "state roundtrip DIR"},
     "show the state file as JSON, or load and save it again",
     "dump prints the installation's tables and blocks as JSON and changes nothing. roundtrip "
     "loads the state and saves it again under the installation's lock (a damaged file is kept "
     "as qorlum.dat.damaged and the backup saved in its place).",
     {}},
    {"schedule",
     {"schedule DIR --at EPOCH"},
     "which messages and music the schedule allows at a time",
     "Prints a JSON array: every message with whether it is eligible at EPOCH and its weight, "
     "then every background music with whether it is eligible. Changes nothing.",
     {{"--at", "EPOCH", "the time to test, in seconds since 1970"}}},
    {"import",
     {"import DIR [--pack FILE] [--now EPOCH]", "import DIR --disk PATH [--disk PATH ...]"},
     "import a pack into an installation",
     "Imports a pack as the load dialog does and saves the state, under the installation's lock. "
     "Without --pack or --disk it imports audpck.qor from DIR or from the stored load source "
     "directory, as the player does, and deletes it when applied. Exit 0 "
     "when the pack was applied with every sound; 1 when it was refused, stopped or short of "
     "sounds (a refused pack changes nothing); 2 for bad arguments.",
     {{"--pack", "FILE", "the pack file to import; it is kept"},
      {"--disk", "PATH",
       "a directory holding one disk of a disk pack; give every disk, in any "
       "order"},
      {"--now", "EPOCH", "the clock of the import, in seconds since 1970 (default: now)"}}},
    {"channel",
     {"channel keygen PUBLIC.pub SECRET.key [--password-file FILE | --unencrypted]",
      "channel publish CHANNEL_DIR PACK.qor --key SECRET.key [--password-file FILE] "
      "[--go-live TIME] [--report-url URL] [--sequence N]"},
     "make a studio's key pair, or publish a pack to a channel that shops fetch",
     "keygen writes a key pair in minisign's formats; the secret key is encrypted with a "
     "password (asked on the terminal, or the first line of --password-file) unless "
     "--unencrypted, and an existing file is never replaced. publish checks the pack as pack "
     "inspect does, copies it into CHANNEL_DIR as pack-SHA256.qor, and writes channel.json with "
     "the next sequence and its signature channel.json.minisig (minisign -Vm channel.json "
     "verifies it), each flushed and renamed into place; the previous pack stays until the next "
     "publish. Serve CHANNEL_DIR with any web server. Exit 0 when written; 2 otherwise, with "
     "the channel as it was.",
     {{"--key", "SECRET.key", "the studio's secret key (minisign's or keygen's)"},
      {"--password-file", "FILE", "read the secret key's password from the first line of FILE"},
      {"--unencrypted", "", "keygen: store the secret key without a password, for automation"},
      {"--go-live", "TIME",
       "when the shops put the pack live: seconds since 1970, +N with s, m, h or d from now, or "
       "0 for at once (the default)"},
      {"--report-url", "URL", "where the shops PUT their reports (PLAYER_ID.json under URL)"},
      {"--sequence", "N",
       "publish as sequence N, above the channel's (default: one above); for a channel whose "
       "channel.json was lost, since the shops take only a sequence above the one they have"}}},
    {"subscribe",
     {"subscribe DIR URL --key PUBLIC.pub [--every 15m] [--ca FILE]", "unsubscribe DIR"},
     "make an installation follow a channel, or stop",
     "Stores the channel's address, the studio's public key and the interval in "
     "subscription.json in DIR, with a random player id made at the first subscribe and kept "
     "after. qorlum-tool fetch checks it. unsubscribe removes it and any download; the "
     "programme stays. Exit 0 when written; 1 for unsubscribe of an installation that follows "
     "none; 2 otherwise.",
     {{"--key", "PUBLIC.pub", "the studio's public key; channel.json must be signed with it"},
      {"--every", "INTERVAL", "how often a player checks: 10s to 7d, as 900, 15m or 1h (15m)"},
      {"--ca", "FILE", "verify the server's TLS certificate by this CA file, not the system's"}}},
    {"unsubscribe",
     {"unsubscribe DIR"},
     "stop following a channel",
     "Removes the subscription of the installation in DIR and any pack downloaded for it; the "
     "programme stays as it is. Exit 0 when removed; 1 when it followed no channel.",
     {}},
    {"fetch",
     {"fetch DIR [--max-size BYTES] [--timeout SECONDS] [--now EPOCH]"},
     "check the installation's channel once, now",
     "Fetches channel.json (conditionally: an unchanged channel costs one request answered "
     "304) and its signature, checks the signature with the subscribed key and that the sequence "
     "is "
     "above the applied one, downloads a new pack to channel-SHA256.part in DIR (resuming after "
     "a cut), checks its size and SHA-256 and, once its go-live time has passed, imports it "
     "(through the player when one runs in DIR). Then it puts the shop's report to the "
     "channel's report_url, if any. Exit 0 when the check went well (unchanged, live, waiting "
     "for its go-live time, applied); 1 with one line when it was refused or failed, the "
     "programme untouched (an import that fails says why in a line of its own before it, and "
     "the checked pack is kept for the next check); 2 for bad arguments.",
     {{"--max-size", "BYTES", "refuse a pack larger than this (default 2 GiB)"},
      {"--timeout", "SECONDS",
       "give up a connection that takes longer, or a transfer slower than 1 KiB/s for this "
       "long (default 30)"},
      {"--now", "EPOCH", "the clock the go-live time is compared with (default: now)"}}},
    {"fleet",
     {"fleet REPORT_DIR [--channel CHANNEL_DIR] [--now EPOCH]"},
     "the studio's view of its shops",
     "Prints one line per shop from the reports in REPORT_DIR: its name, applied sequence, when "
     "it was last heard of, what it plays and its trouble, then a summary. Exit 0 when every "
     "shop has the newest sequence (the channel's, or else the highest reported) and reported "
     "within three of its intervals; 1 when one is behind, silent or failing.",
     {{"--channel", "CHANNEL_DIR", "the channel whose sequence the shops must have"},
      {"--now", "EPOCH", "the clock to judge silence by (default: now)"}}},
    {"pack",
     {"pack build MANIFEST.json -o FILE.qor",
      "pack build MANIFEST.json --disks N [--cuts P1,P2,...] -o OUTDIR", "pack inspect FILE.qor"},
     "build a pack from a manifest, or show what a pack holds",
     "build reads the manifest (see the README) and the audio files it names, in any format "
     "libsndfile reads, and writes the pack; a failed build leaves no output. inspect prints "
     "what the pack holds and exits 2 when it is damaged.",
     {{"-o", "FILE", "the pack file, or with --disks the directory that gets disk1, disk2, ..."},
      {"--disks", "N", "split the pack over N disks (1 to 64)"},
      {"--cuts", "P1,P2,...", "with --disks: where the sounds are split, ascending positions"}}},
    {"edit",
     {"edit DIR --message INDEX [--name TEXT] [--commence-date TEXT] [--commence-time TEXT] "
      "[--expiry-date TEXT] [--expiry-time TEXT] [--from TEXT] [--to TEXT] [--days LIST] "
      "[--importance LEVEL]"},
     "change a message's name and schedule as the schedule editor does",
     "Each option is typed into the editor's field and read as the editor reads it; the message "
     "then follows its schedule again. Prints the record as JSON. Holds the installation's lock.",
     {{"--message", "INDEX", "the message's place in qorlum-tool state dump DIR"},
      {"--name", "TEXT", "the name, up to 27 characters of 8-bit text"},
      {"--commence-date", "TEXT", "a date such as 25/12/98, or immediate"},
      {"--commence-time", "TEXT", "a time such as 9:30 or 3pm"},
      {"--expiry-date", "TEXT", "a date such as 25/12/98, or never"},
      {"--expiry-time", "TEXT", "a time such as 18:00"},
      {"--from", "TEXT", "the start of the daily window, a time"},
      {"--to", "TEXT", "the end of the daily window, a time"},
      {"--days", "LIST", "the weekdays ticked, such as Mon,Wed,Sun (\"\" for none)"},
      {"--importance", "LEVEL", "very-low, low, normal, high or very-high"}}},
    {"message",
     {"message add DIR AUDIOFILE [--name TEXT] [--now EPOCH]", "message list DIR",
      "message delete DIR INDEX"},
     "add, list and delete user messages",
     "add makes a new user message as New User Message does and gives it the audio of any file "
     "libsndfile reads (mixed to mono and resampled to 11025 Hz; a 16-bit mono 11025 Hz file is "
     "taken sample for sample), levelled for the phone exactly as a recording of the same samples "
     "is, and prints the entry as JSON with its speech level and gain. list prints the user "
     "messages the record dialog lists, with their indices; delete gives one's audio up as the "
     "dialog's Delete does. The writing verbs hold the installation's lock; beside a running "
     "player (qorlumr or serve) add hands the samples to it and prints its answer (--now is "
     "refused "
     "then: the player uses its own clock). Exit 0 when done; 1 "
     "when the recording is silent or 2 seconds or shorter, or the table is full (nothing "
     "changed); 2 for bad arguments, a file that cannot be read or written, or a locked "
     "installation.",
     {{"--name", "TEXT", "the new message's name (default \"User Message\")"},
      {"--now", "EPOCH", "the clock the message is made at (default: now)"}}},
    {"record",
     {"record DIR [--message INDEX | --new] [--device NAME] [--seconds N]"},
     "record a user message from a sound input",
     "Records from an ALSA input until N seconds have passed or SIGINT (Ctrl-C), SIGTERM or "
     "SIGHUP, showing the level as a bar when stderr is a terminal, then processes the recording "
     "for the telephone and binds it as the record dialog's Stop does, printing the entry as "
     "JSON. Holds the installation's lock. Exit 0 when stored; 1 when the recording was silent or "
     "too short (nothing changed); 2 for bad arguments, a device that does not open, a file that "
     "cannot be written or a locked installation.",
     {{"--message", "INDEX", "record over this user message, keeping its name and schedule"},
      {"--new", "", "record a new user message (the default)"},
      {"--device", "NAME",
       "the ALSA input (qorlum-tool devices lists them); default the one the "
       "record dialog last used"},
      {"--seconds", "N", "stop after N seconds (1 to 86400); without it, record until a signal"}}},
    {"settings",
     {"settings DIR [--level N] [--device NAME|INDEX]"},
     "show or set the on-hold level and the output device",
     "Prints the level, the device list the settings dialog shows and the device played on. "
     "With options it stores them as the dialog does, under the installation's lock.",
     {{"--level", "N", "the on-hold level, as typed into the dialog"},
      {"--device", "NAME|INDEX", "the output device, by ALSA name or by its place in the list"}}},
    // A program of its own (it needs Qt Gui and Widgets): the entry's synopsis follows its name.
    {"qorlum-shot",
     {"DIR OUT.png --dialog main|load|edit|settings|help|tray-menu"},
     "draw a window of the player offscreen",
     "Draws the window as it shows the installation in DIR and writes it as PNG; the schedule "
     "editor shows the message of the main window's first row. The installation is only read.",
     {{"--dialog", "NAME", "main, load, edit, settings, help or tray-menu"}}},
};

} // namespace

// The table is built during static initialization, so code that runs from another source file's
// static initializer, as a command registration does, must not call this: the order between files
// is not fixed and the vector might still be empty. Calls made from main() onwards see it
// complete. The result covers entries for commands that may not be registered and the one for
// qorlum-shot, which is a separate program, so a caller that wants only the registered commands
// has to filter by name.
std::span<const command_help> command_helps() {
    // The vector converts to a span that refers to its elements without copying them. The table is
    // const and has static storage, so it is never resized and the span stays valid until the
    // process tears down its statics. The string views inside the entries point at literals, which
    // live just as long.
    return table;
}

// Looks an entry up by its name alone, never by its synopses. That is why "unsubscribe" has an
// entry of its own although the synopses of "subscribe" show it too: without that entry this would
// return null for it. A command with several verbs has one entry under its first word, so "pack"
// is found while "pack build" is not, and the caller passes just that first word.
const command_help* find_command_help(std::string_view name) {
    // The reference matters: the address of the element is returned, and with a copy per round it
    // would point at a loop variable that is gone once the function returns. The scan runs in
    // table order, so if two entries had the same name the first would win and the second could be
    // reached only through command_helps(). With a table this small a linear search is enough, and
    // it leaves the order free to serve the overview.
    for (const auto& h : table) {
        // Both sides are string views, so this compares length and characters, case included:
        // "stat" matches neither "state" nor "status", and "Play" does not match "play". The
        // argument need not end in a null character. An empty name matches nothing, since no entry
        // has one.
        if (h.name == name) {
            // Points into the table itself, so the caller must not free it and may keep it for as
            // long as the table lives. It is the same object that the span from command_helps()
            // shows, which lets the two be compared by address.
            return &h;
        }
    }
    // An unknown name is an ordinary result here, not an error, and nothing is printed.
    // print_command_help takes its entry by reference, so a caller has to test for null before it
    // dereferences the result to pass it on.
    return nullptr;
}

} // namespace qorlum::tool
