// qorlum-tool pack build and pack inspect: a pack made from a manifest, and what a pack holds.
#include "control/error_mapping.h"
#include "control/json_records.h"
#include "pack_batch.h"
#include "pack_build_frame.h"
#include "pack_build_report.h"
#include "pack_inspect_levels.h"
#include "pack_maker.h"
#include "pack_readable.h"
#include "sound_cache.h"
#include "standard_streams.h"
#include "text/input_quote.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "worker_pool.h"

#include "library/raw_file.h"
#include "library/staged_file.h"
#include "pack/pack_survey.h"
#include "pack/pack_writer.h"
#include "tool_libraries.h"

#include <chrono>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>

namespace qorlum::tool {

namespace {

struct disk_options {
    int disks = 0; // 0: a pack file
    std::vector<std::size_t> cuts;
};

// The input the output path leads to (the same file, also through a link), or nothing. The
// build would otherwise replace the user's manifest or audio with the pack.
std::optional<std::filesystem::path> input_at(const std::filesystem::path& output,
                                              const std::filesystem::path& manifest,
                                              const std::vector<std::filesystem::path>& audio) {
    std::error_code ec;
    if (!std::filesystem::exists(output, ec)) {
        return std::nullopt;
    }
    if (std::filesystem::equivalent(output, manifest, ec)) {
        return manifest;
    }
    for (const auto& file : audio) {
        if (std::filesystem::equivalent(output, file, ec)) {
            return file;
        }
    }
    return std::nullopt;
}

std::size_t entry_count(const descriptor& d) {
    std::size_t n = 0;
    if (d.messages) {
        n += d.messages->messages.size() + d.messages->linked_music.size();
    }
    if (d.music) {
        n += d.music->background_music.size();
    }
    return n;
}

// How a build runs: its workers, its cache and where made sounds wait for their pack.
struct build_setup {
    unsigned workers = 1;
    std::unique_ptr<sound_cache> cache; // nothing: --no-cache, or no place for one
};

// A warning while the build goes on; on a terminal it takes the place of the progress line.
void warn(const std::string& line) {
    std::cerr << (draws_in_place(STDERR_FILENO) ? "\r\033[K" : "") << "qorlum-tool: " << line
              << '\n'
              << std::flush;
}

make_observer report_observer(build_progress& progress, std::ostream& report = std::cout) {
    make_observer observer;
    observer.made = [&](const made_sound& made) {
        progress.clear();
        report << sound_report_line(made) << '\n' << std::flush;
    };
    return observer;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The failure of `output` standing on an input of the plan, as an exit status; ok otherwise.
int refuse_own_input(const std::filesystem::path& output, const std::filesystem::path& manifest,
                     const pack_plan& plan, const std::string& prefix = {}) {
    if (auto input = input_at(output, manifest, plan.audio_files)) {
        return fail(error_code::input_is_output, prefix + clipped_input(output.string()) + " is " +
                                                     clipped_input(input->string()));
    }
    return exit_ok;
}

std::filesystem::path spool_dir_of(const std::filesystem::path& output) {
    return output.has_parent_path() ? output.parent_path() : std::filesystem::path(".");
}

int pack_build_disks(const std::filesystem::path& manifest, const std::filesystem::path& output,
                     const disk_options& disks, build_setup& setup) {
    const auto started = std::chrono::steady_clock::now();
    build_progress progress(draws_in_place(STDERR_FILENO));
    // The disks hold every sample in memory anyway: the sounds are made one after the other,
    // without the cache; the audio files are still surveyed on every worker.
    pack_batch batch({setup.workers, nullptr, &progress, spool_dir_of(output)});
    auto read = std::move(batch.read({manifest}).front());
    progress.clear();
    if (auto* err = std::get_if<manifest_error>(&read)) {
        return fail(err->code, err->detail);
    }
    auto& plan = std::get<pack_plan>(read);
    if (const int refused = refuse_own_input(output, manifest, plan); refused != exit_ok) {
        return refused;
    }
    make_observer observer = report_observer(progress);
    observer.starting = [&](std::size_t j, std::size_t n) {
        progress.step("making sound " + std::to_string(j + 1) + " of " + std::to_string(n), 0, 0);
    };
    auto made = make_pack_contents(plan, observer);
    progress.clear();
    if (auto* err = std::get_if<manifest_error>(&made)) {
        return fail(err->code, err->detail);
    }
    const int status =
        write_disk_set(std::get<pack_contents>(made), disks.disks, disks.cuts, output);
    if (status != exit_ok) {
        return status;
    }
    std::uint64_t bytes = 0;
    for (int d = 1; d <= disks.disks; ++d) {
        std::error_code ec;
        const auto disk = output / ("disk" + std::to_string(d));
        for (const auto& f : std::filesystem::recursive_directory_iterator(disk, ec)) {
            if (f.is_regular_file(ec)) {
                bytes += f.file_size(ec);
            }
        }
    }
    std::cout << summary_line(entry_count(plan.parts), std::get<pack_contents>(made).sounds.size(),
                              bytes, seconds_since(started), output.string())
              << " (the files of the disk set)\n";
    return exit_ok;
}

// Each manifest into its output: read together, their sounds made together, then each pack
// written with its lines. A manifest that fails is said in one line and the others are still
// built; the status is that of the first failure. `prefixed`: the lines name the manifest.
// Every sound made waits in a file of its own until its packs are written: a run of many
// packs may need more open files than the usual soft limit of 1024, so it takes what the hard
// limit allows.
void raise_open_file_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int pack_build(const std::vector<std::filesystem::path>& manifests,
               const std::vector<std::filesystem::path>& outputs,
               const std::filesystem::path& spool, bool prefixed, build_setup& setup,
               std::ostream& report = std::cout, std::string_view shown_as = {}) {
    const auto started = std::chrono::steady_clock::now();
    raise_open_file_limit();
    build_progress progress(draws_in_place(STDERR_FILENO));
    pack_batch batch({setup.workers, setup.cache.get(), &progress, spool});
    int status = exit_ok;
    auto failed = [&](int s) {
        if (status == exit_ok) {
            status = s;
        }
    };
    auto prefix_of = [&](std::size_t i) {
        return prefixed ? clipped_input(manifests[i].string()) + ": " : std::string();
    };
    auto plans = batch.read(manifests);
    progress.clear();
    std::vector<const pack_plan*> building;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (auto* err = std::get_if<manifest_error>(&plans[i])) {
            failed(fail(err->code, prefix_of(i) + err->detail));
            continue;
        }
        auto& plan = std::get<pack_plan>(plans[i]);
        if (const int refused = refuse_own_input(outputs[i], manifests[i], plan, prefix_of(i));
            refused != exit_ok) {
            failed(refused);
            plans[i] = manifest_error{}; // not built
            continue;
        }
        building.push_back(&plan);
    }
    // The made sounds wait beside the packs: where none can wait, no pack can be written.
    if (!building.empty() && !spool_file::anonymous(spool)) {
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (std::holds_alternative<pack_plan>(plans[i])) {
                failed(fail(error_code::unwritable_file,
                            prefix_of(i) + clipped_input(outputs[i].string())));
            }
        }
        return status;
    }
    batch.make(building);
    progress.clear();
    const make_observer observer = report_observer(progress, report);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        auto* plan = std::get_if<pack_plan>(&plans[i]);
        if (plan == nullptr) {
            continue;
        }
        auto made = batch.write(*plan, outputs[i], observer);
        if (auto* err = std::get_if<manifest_error>(&made)) {
            failed(fail(err->code, prefix_of(i) + err->detail));
            continue;
        }
        const made_pack& pack = std::get<made_pack>(made);
        const std::string shown = shown_as.empty() ? outputs[i].string() : std::string(shown_as);
        report << summary_line(entry_count(plan->parts), pack.sounds, pack.bytes,
                               seconds_since(started), shown, pack.from_cache)
               << '\n'
               << std::flush;
    }
    return status;
}

// -o -: the pack is made whole in a private directory, then copied to standard output; the
// report lines go to standard error.
int pack_build_to_standard_output(const std::filesystem::path& manifest, build_setup& setup) {
    auto scratch = private_temp_dir::make();
    if (!scratch) {
        return fail(error_code::unwritable_file,
                    "a temporary directory for the pack (check TMPDIR and its free space)");
    }
    const std::filesystem::path pack = scratch->path() / "pack.qor";
    if (int rc = pack_build({manifest}, {pack}, scratch->path(), false, setup, std::cerr,
                            "standard output");
        rc != exit_ok) {
        return rc;
    }
    if (!copy_to_standard_output(pack)) {
        return fail_advised(error_code::unwritable_file,
                            "standard output (the reader stopped, or its disk is full); the pack "
                            "was not written whole");
    }
    return exit_ok;
}

int pack_inspect(const std::filesystem::path& file, bool with_levels) {
    // Read a block at a time, as the import reads it: a pack of any size, and never a FIFO.
    opened_source opened = open_file_source(file);
    if (!opened.source) {
        return fail(error_code_of(opened.failure),
                    clipped_input(file.string()) + ": " +
                        std::string(pack_error_text(pack_error_of(opened.failure))));
    }
    const pack_survey s = survey_pack(*opened.source);

    nlohmann::json j;
    j["marker"] = s.marker;
    j["part_flags"] = s.part_flags;
    j["descriptor_length"] = s.descriptor_length;
    j["descriptor_checksum_ok"] = s.descriptor_checksum_ok;
    if (s.parts && s.parts->messages) {
        const message_part& m = *s.parts->messages;
        j["messages"] = readable_list(m.messages);
        j["linked_music"] = readable_list(m.linked_music);
        j["pack_info"] = to_json(m.pack_info);
        j["reminder"] = readable(m.reminder);
    }
    if (s.parts && s.parts->music) {
        j["background_music"] = readable_list(s.parts->music->background_music);
    }
    nlohmann::json items = nlohmann::json::array();
    for (const surveyed_item& it : s.items) {
        items.push_back({{"id", it.header.id},
                         {"length", it.header.length},
                         {"piece_offset", it.header.piece_offset},
                         {"compressed_bytes", it.stream_bytes},
                         {"complete", it.complete},
                         {"checksum_ok", it.checksum_ok}});
    }
    if (with_levels) {
        if (!add_item_levels(*opened.source, s.items, items)) {
            return fail(error_code::unreadable_file,
                        clipped_input(file.string()) + ": the sounds could not be read again");
        }
    }
    j["items"] = items;
    j["problems"] = s.problems;
    std::cout << j.dump(2) << '\n';
    return s.problems.empty() ? exit_ok : exit_none;
}

int inspect_main(const command_args& a);
int build_main(const command_args& a);

const tool_command pack_cmd{command_row{
    "pack",
    {"pack build MANIFEST.json -o FILE.qor|- [--jobs N] [--cache DIR | --no-cache] [--cache-size "
     "SIZE]",
     "pack build MANIFEST.json... --out-dir DIR [--jobs N] [--cache DIR | --no-cache] "
     "[--cache-size SIZE]",
     "pack build MANIFEST.json --disks N [--cuts P1,P2,...] -o OUTDIR [--jobs N]",
     "pack inspect FILE.qor [--levels]"},
    "build a pack from a manifest, or show what a pack holds",
    "build reads the manifest (man 5 qorlum-manifest) and the audio files it names, in any format "
    "libsndfile reads, and writes the pack; a failed build leaves no output. The sounds are "
    "made on every core at once, and the pack's bytes are the same with any number of workers. "
    "A sound made once is kept in the sound cache, so a later pack that uses the same audio "
    "file with the same loudness takes it from there without decoding the file again (its "
    "bytes are read for their SHA-256); the cache keeps the sounds used last within its size. "
    "A cache that cannot be written is said once and the build goes on without it. A disk set "
    "is built without the cache. With --out-dir, each manifest becomes DIR/NAME.qor "
    "(NAME: the manifest's name without .json), all of them sharing the workers and the cache, "
    "with a summary line per pack (its time counted from the start); a manifest that fails is "
    "named in its error line and the others are still built, and the exit status is that of "
    "the first failure. inspect prints what the pack holds and exits 2 when it is damaged.",
    {{"-o",
      "FILE",
      "the pack file (- for standard output, the report lines then on standard error), or "
      "with --disks the directory that gets disk1, disk2, ...",
      value_type::text,
      0,
      0,
      {},
      false,
      false,
      "--out-dir"},
     {"--out-dir", "DIR",
      "build every manifest given into DIR/NAME.qor (DIR is made when missing)"},
     {"--jobs", "N", "make N sounds at once (1 to 256; default: one per core)", value_type::integer,
      1, 256},
     {"--cache", "DIR",
      "the sound cache (default: $XDG_CACHE_HOME/qorlum/sounds, else ~/.cache/qorlum/sounds)"},
     {"--no-cache",
      "",
      "make every sound, neither reading nor writing the cache",
      value_type::none,
      0,
      0,
      {},
      false,
      false,
      "--cache"},
     {"--cache-size", "SIZE",
      "the most the cache holds, such as 500M or 2G (default 2G); the least recently used "
      "sounds are dropped",
      value_type::size, 1, INT64_MAX, "1 byte or more, such as 500M or 2G"},
     {"--disks", "N", "split the pack over N disks (1 to 64)", value_type::integer, 1, 64},
     {"--cuts", "P1,P2,...", "with --disks: where the sounds are split, ascending positions"},
     {"--levels", "", "inspect: decode every sound and add its loudness, peaks and noise floor",
      value_type::none}},
    {{.word = "inspect", .words = {{"FILE.qor"}}, .options = {"--levels"}, .local = inspect_main},
     {.word = "build",
      .words = {{"MANIFEST.json"}},
      .last_repeats = true,
      .options = {"-o", "--out-dir", "--jobs", "--cache", "--no-cache", "--cache-size", "--disks",
                  "--cuts"},
      .local = build_main}}}};

int inspect_main(const command_args& a) {
    return pack_inspect(a.words[0], a.has("--levels"));
}

// The workers and the cache the options ask for.
build_setup setup_of(const command_args& a) {
    build_setup setup;
    setup.workers =
        a.has("--jobs") ? static_cast<unsigned>(*a.number("--jobs")) : default_workers();
    if (a.has("--no-cache")) {
        return setup;
    }
    std::optional<std::filesystem::path> dir;
    if (auto given = a.text("--cache")) {
        dir = a.path(*given);
    } else {
        dir = default_cache_dir();
    }
    if (!dir) {
        warn("no place for the sound cache ($XDG_CACHE_HOME and $HOME are not set); building "
             "without it (--cache DIR names one)");
        return setup;
    }
    const auto limit = a.has("--cache-size") ? static_cast<std::uint64_t>(*a.bytes("--cache-size"))
                                             : default_cache_limit;
    setup.cache = std::make_unique<sound_cache>(*dir, limit, warn);
    return setup;
}

// The row checked the words: manifests, the options' values and ranges, -o and --out-dir
// not both, --no-cache not with --cache.
int build_main(const command_args& a) {
    const auto disks = a.number("--disks");
    const auto cuts = a.text("--cuts");
    const bool out_dir = a.has("--out-dir");
    // --cuts splits only with --disks; a disk set takes one manifest and no cache; several
    // manifests need --out-dir; one of -o and --out-dir says where the packs go.
    if ((cuts && !disks) || (disks && (out_dir || a.has("--cache") || a.has("--cache-size"))) ||
        (!out_dir && !a.has("-o")) || (a.words.size() > 1 && !out_dir)) {
        return fail(error_code::usage, usage_of(*a.row));
    }
    std::vector<std::filesystem::path> manifests;
    for (const auto& w : a.words) {
        manifests.push_back(a.path(w));
    }
    const bool to_stdout = !out_dir && names_standard_output(*a.text("-o"));
    if (to_stdout && disks) {
        return fail(error_code::bad_value, "-o - (a disk set is a directory: name one)");
    }
    build_setup setup = setup_of(a);
    if (to_stdout) {
        return pack_build_to_standard_output(manifests[0], setup);
    }
    if (disks) {
        auto c = cuts ? parse_cuts(*cuts) : std::vector<std::size_t>{};
        if (!c) {
            return fail(error_code::bad_number,
                        "--cuts " + quoted_input(*cuts) + " (ascending positions)");
        }
        return pack_build_disks(manifests[0], a.path(*a.text("-o")), {static_cast<int>(*disks), *c},
                                setup);
    }
    if (!out_dir) {
        const auto output = a.path(*a.text("-o"));
        return pack_build(manifests, {output}, spool_dir_of(output), false, setup);
    }
    const auto dir = a.path(*a.text("--out-dir"));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        return fail(error_code::unwritable_file, clipped_input(dir.string()));
    }
    // Two manifests of one name would write one pack: the later one is refused by name.
    std::vector<std::filesystem::path> kept;
    std::vector<std::filesystem::path> kept_outputs;
    int status = exit_ok;
    for (const auto& m : manifests) {
        const auto output = dir / (m.stem().string() + ".qor");
        const auto same = std::find(kept_outputs.begin(), kept_outputs.end(), output);
        if (same != kept_outputs.end()) {
            const int s =
                fail(error_code::input_is_output,
                     clipped_input(m.string()) + ": " + clipped_input(output.string()) +
                         " is already the pack of " +
                         clipped_input(
                             kept[static_cast<std::size_t>(same - kept_outputs.begin())].string()));
            status = status == exit_ok ? s : status;
            continue;
        }
        kept.push_back(m);
        kept_outputs.push_back(output);
    }
    const int built = pack_build(kept, kept_outputs, dir, true, setup);
    return status != exit_ok ? status : built;
}

} // namespace

} // namespace qorlum::tool
