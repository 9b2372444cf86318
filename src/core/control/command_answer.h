// What a command answers, made once by its handler: the exit status, the error (a code of the
// error table, its detail, and whether the detail says what to do itself), what it prints on
// standard output, and fields for other clients of the control socket. The tool prints it; the
// control socket sends it as one JSON object:
//   {"ok": bool, "exit": N, "out": TEXT, "error": {"code", "detail", "advised"}, FIELDS...}
#pragma once

#include "errors/error_table.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qorlum {

struct command_answer {
    int exit = exit_ok;
    std::optional<error_code> error;
    std::string detail;   // after the error's text: "no such message: <detail>"
    bool advised = false; // the detail says what to do: the table's advice is left out
    std::string out;      // standard output, whole lines
    nlohmann::json fields = nlohmann::json::object();

    bool ok() const { return !error; }
};

// A failure with the table's exit status; `exit` overrides it where the command's outcome is
// graded otherwise (a full message table is "nothing changed", 1).
command_answer failure(error_code e, std::string detail, std::optional<int> exit = std::nullopt);
// The same for a detail that already says what to do.
command_answer advised_failure(error_code e, std::string detail,
                               std::optional<int> exit = std::nullopt);
command_answer success(std::string out = {});

nlohmann::json to_json(const command_answer& a);
// An answer as a client reads it back; an object that is no answer is a `locked` failure
// that says so.
command_answer answer_from_json(const nlohmann::json& j);

} // namespace qorlum
