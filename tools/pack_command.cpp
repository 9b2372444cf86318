// qorlum-tool pack build and pack inspect: a pack made from a manifest, and what a pack holds.
#include "control/error_mapping.h"
#include "control/json_records.h"
#include "pack_build_frame.h"
#include "pack_build_report.h"
#include "pack_inspect_levels.h"
#include "pack_maker.h"
#include "pack_readable.h"
#include "standard_streams.h"
#include "text/input_quote.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "library/raw_file.h"
#include "library/replaced_file.h"
#include "pack/pack_survey.h"
#include "pack/pack_writer.h"

#include <chrono>
#include <iostream>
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

int pack_build(const std::filesystem::path& manifest, const std::filesystem::path& output,
               const disk_options& disks, std::ostream& report, std::string_view shown_as);

// -o -: the pack is made whole in a private directory, then copied to standard output; the
// report lines go to standard error.
int pack_build_to_standard_output(const std::filesystem::path& manifest) {
    auto scratch = private_temp_dir::make();
    if (!scratch) {
        return fail(tool_error::unwritable_file,
                    "a temporary directory for the pack (check TMPDIR and its free space)");
    }
    const std::filesystem::path pack = scratch->path() / "pack.qor";
    if (int rc = pack_build(manifest, pack, {}, std::cerr, "standard output"); rc != exit_ok) {
        return rc;
    }
    if (!copy_to_standard_output(pack)) {
        return fail_advised(tool_error::unwritable_file,
                            "standard output (the reader stopped, or its disk is full); the pack "
                            "was not written whole");
    }
    return exit_ok;
}

int pack_build(const std::filesystem::path& manifest, const std::filesystem::path& output,
               const disk_options& disks, std::ostream& report, std::string_view shown_as) {
    const auto started = std::chrono::steady_clock::now();
    build_progress progress(::isatty(STDERR_FILENO) == 1);
    progress.reading("the audio files");
    auto read = read_manifest(manifest, [&](double f) { progress.fraction(f); });
    if (auto* err = std::get_if<manifest_error>(&read)) {
        progress.clear();
        return fail(err->code, err->detail);
    }
    auto& plan = std::get<pack_plan>(read);
    if (auto input = input_at(output, manifest, plan.audio_files)) {
        progress.clear();
        return fail(tool_error::input_is_output,
                    clipped_input(output.string()) + " is " + clipped_input(input->string()));
    }
    make_observer observer;
    observer.starting = [&](std::size_t j, std::size_t n) {
        progress.making(j, n, plan.jobs[j].name);
    };
    observer.progress = [&](double f) { progress.fraction(f); };
    observer.made = [&](const made_sound& made) {
        progress.clear();
        report << sound_report_line(made) << '\n' << std::flush;
    };
    std::size_t sounds = 0;
    std::uint64_t bytes = 0;
    if (disks.disks > 0) {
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
        sounds = std::get<pack_contents>(made).sounds.size();
        for (int d = 1; d <= disks.disks; ++d) {
            std::error_code ec;
            const auto disk = output / ("disk" + std::to_string(d));
            for (const auto& f : std::filesystem::recursive_directory_iterator(disk, ec)) {
                if (f.is_regular_file(ec)) {
                    bytes += f.file_size(ec);
                }
            }
        }
    } else {
        auto made = make_pack_file(plan, output, observer);
        progress.clear();
        if (auto* err = std::get_if<manifest_error>(&made)) {
            return fail(err->code, err->detail);
        }
        sounds = std::get<made_pack>(made).sounds;
        bytes = std::get<made_pack>(made).bytes;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report << summary_line(entry_count(plan.parts), sounds, bytes, seconds, std::string(shown_as))
           << (disks.disks > 0 ? " (the files of the disk set)" : "") << '\n';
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
            return fail(tool_error::unreadable_file,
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
    {"pack build MANIFEST.json -o FILE.qor|-",
     "pack build MANIFEST.json --disks N [--cuts P1,P2,...] -o OUTDIR",
     "pack inspect FILE.qor [--levels]"},
    "build a pack from a manifest, or show what a pack holds",
    "build reads the manifest (man 5 qorlum-manifest) and the audio files it names, in any format "
    "libsndfile reads, and writes the pack; a failed build leaves no output. inspect prints "
    "what the pack holds and exits 2 when it is damaged.",
    {{.flag = "-o",
      .value = "FILE",
      .help = "the pack file (- for standard output, the report lines then on standard "
              "error), or with --disks the directory that gets disk1, disk2, ...",
      .required = true},
     {"--disks", "N", "split the pack over N disks (1 to 64)", value_type::integer, 1, 64},
     {"--cuts", "P1,P2,...", "with --disks: where the sounds are split, ascending positions"},
     {"--levels", "", "inspect: decode every sound and add its loudness, peaks and noise floor",
      value_type::none}},
    {{.word = "inspect", .words = {{"FILE.qor"}}, .options = {"--levels"}, .local = inspect_main},
     {.word = "build",
      .words = {{"MANIFEST.json"}},
      .options = {"-o", "--disks", "--cuts"},
      .local = build_main}}}};

int inspect_main(const command_args& a) {
    return pack_inspect(a.words[0], a.has("--levels"));
}

// The row checked the words: one manifest, -o given, --disks within its range.
int build_main(const command_args& a) {
    const auto disks = a.number("--disks");
    const auto cuts = a.text("--cuts");
    if (cuts && !disks) {
        return fail(tool_error::usage, usage_of(*a.row)); // --cuts splits only with --disks
    }
    disk_options d;
    if (disks) {
        auto c = cuts ? parse_cuts(*cuts) : std::vector<std::size_t>{};
        if (!c) {
            return fail(tool_error::bad_number,
                        "--cuts " + quoted_input(*cuts) + " (ascending positions)");
        }
        d = {static_cast<int>(*disks), *c};
    }
    const std::string output = *a.text("-o");
    if (names_standard_output(output)) {
        if (disks) {
            return fail(tool_error::bad_value, "-o - (a disk set is a directory: name one)");
        }
        return pack_build_to_standard_output(a.words[0]);
    }
    return pack_build(a.words[0], output, d, std::cout, output);
}

} // namespace

} // namespace qorlum::tool
