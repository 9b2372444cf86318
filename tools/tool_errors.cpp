#include "tool_errors.h"

#include "tool_registry.h"

#include <iostream>

namespace qorlum::tool {

std::string_view error_text(tool_error e) {
    switch (e) {
    case tool_error::usage:
        return "bad arguments";
    case tool_error::not_a_directory:
        return "not an installation directory";
    case tool_error::unreadable_file:
        return "cannot read";
    case tool_error::unwritable_file:
        return "cannot write";
    case tool_error::bad_number:
        return "not a number";
    case tool_error::bad_manifest:
        return "bad manifest";
    case tool_error::bad_audio:
        return "bad audio file";
    case tool_error::too_many_entries:
        return "too many entries";
    case tool_error::bad_pack:
        return "bad pack";
    case tool_error::no_device:
        return "no such sound device";
    case tool_error::device_failed:
        return "sound device failed";
    case tool_error::bad_disk_set:
        return "cannot split into disks";
    case tool_error::locked:
        return "cannot lock the installation";
    case tool_error::import_failed:
        return "import failed";
    case tool_error::input_is_output:
        return "output would overwrite an input";
    case tool_error::bad_value:
        return "bad option value";
    case tool_error::no_such_message:
        return "no such message";
    case tool_error::recording_dropped:
        return "recording not stored";
    case tool_error::code_count:
        break;
    }
    return "error";
}

namespace {

std::string_view program_name = "qorlum-tool";

} // namespace

void name_failing_program(std::string_view name) {
    program_name = name;
}

int fail(tool_error e, std::string_view detail) {
    std::cerr << program_name << ": " << error_text(e);
    if (!detail.empty()) {
        std::cerr << ": " << detail;
    }
    std::cerr << '\n';
    return exit_usage;
}

} // namespace qorlum::tool
