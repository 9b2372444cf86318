// qorlum-tool pack build MANIFEST.json -o FILE.qor, and pack inspect FILE.qor.
#include "disk_set_writer.h"
#include "json_records.h"
#include "pack_manifest.h"
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"

#include "import/pack_survey.h"
#include "import/pack_writer.h"
#include "library/raw_file.h"
#include "library/replaced_file.h"

#include <iostream>

namespace qorlum::tool {

namespace {

// Written beside the target and renamed over it, so a failed build leaves no output file.
bool write_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temp = target;
    temp += ".part";
    return replace_file(target, per_process_name(temp), bytes);
}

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

int pack_build(const std::filesystem::path& manifest, const std::filesystem::path& output,
               const disk_options& disks) {
    auto read = read_manifest(manifest);
    if (auto* err = std::get_if<manifest_error>(&read)) {
        return fail(err->code, err->detail);
    }
    const auto& contents = std::get<pack_contents>(read);
    if (auto input = input_at(output, manifest, contents.audio_files)) {
        return fail(tool_error::input_is_output,
                    quoted_input(output.string()) + " is " + quoted_input(input->string()));
    }
    if (disks.disks > 0) {
        return write_disk_set(contents, disks.disks, disks.cuts, output);
    }
    const std::size_t desc_size = encode_descriptor(contents.parts).size();
    auto pack = build_pack(contents.parts, contents.sounds);
    if (!pack) {
        return fail(tool_error::bad_manifest,
                    "descriptor: " + std::to_string(desc_size) + " bytes, a pack holds 4095");
    }
    if (!write_file(output, *pack)) {
        return fail(tool_error::unwritable_file, quoted_input(output.string()));
    }
    return exit_ok;
}

template <class T> nlohmann::json list_json(const std::vector<T>& entries) {
    nlohmann::json a = nlohmann::json::array();
    for (const T& e : entries) {
        a.push_back(to_json(e));
    }
    return a;
}

int pack_inspect(const std::filesystem::path& file) {
    // Read a block at a time, as the import reads it: a pack of any size, and never a FIFO.
    opened_source opened = open_file_source(file);
    if (!opened.source) {
        return fail(tool_error::unreadable_file,
                    quoted_input(file.string()) + ": " +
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
        j["messages"] = list_json(m.messages);
        j["linked_music"] = list_json(m.linked_music);
        j["pack_info"] = to_json(m.pack_info);
        j["reminder"] = to_json(m.reminder);
    }
    if (s.parts && s.parts->music) {
        j["background_music"] = list_json(s.parts->music->background_music);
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
    j["items"] = items;
    j["problems"] = s.problems;
    std::cout << j.dump(2) << '\n';
    return s.problems.empty() ? exit_ok : exit_none;
}

constexpr const char* pack_usage =
    "pack build MANIFEST.json -o FILE.qor | pack build MANIFEST.json --disks N "
    "[--cuts P1,P2,...] -o OUTDIR | pack inspect FILE.qor";

const tool_command pack_cmd{
    "pack", pack_usage, [](const std::vector<std::string>& in) {
        std::vector<std::string> args = in;
        if (!args.empty() && args[0] == "inspect" && args.size() == 2) {
            return pack_inspect(args[1]);
        }
        bool missing = false;
        auto out = take_option(args, "-o", missing);
        auto disks = take_option(args, "--disks", missing);
        auto cuts = take_option(args, "--cuts", missing);
        disk_options d;
        if (disks) {
            auto n = parse_integer(*disks, 1, 64);
            auto c = cuts ? parse_cuts(*cuts) : std::vector<std::size_t>{};
            if (!n) {
                return fail_number("--disks", *disks, 1, 64);
            }
            if (!c) {
                return fail(tool_error::bad_number,
                            "--cuts " + quoted_input(*cuts) + " (ascending positions)");
            }
            d = {static_cast<int>(*n), *c};
        }
        if (args.size() == 2 && args[0] == "build" && out && !missing && (disks || !cuts)) {
            return pack_build(args[1], *out, d);
        }
        return fail(tool_error::usage, pack_usage);
    }};

} // namespace

} // namespace qorlum::tool
