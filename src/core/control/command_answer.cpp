/*
 * Builds command answers and turns them into JSON and back for the control socket. At the top
 * level "ok", "exit", "out" and "error" belong to the answer itself; other keys travel in
 * `fields`, so a client can receive extra data without a change here.
 */
#include "control/command_answer.h"

#include "library/latin1_text.h"

namespace qorlum {

command_answer failure(error_code e, std::string detail, std::optional<int> exit) {
    command_answer a;
    a.exit = exit.value_or(error_exit(e));
    a.error = e;
    a.detail = std::move(detail);
    return a;
}

command_answer advised_failure(error_code e, std::string detail, std::optional<int> exit) {
    command_answer a = failure(e, std::move(detail), exit);
    a.advised = true;
    return a;
}

command_answer success(std::string out) {
    command_answer a;
    a.out = std::move(out);
    return a;
}

nlohmann::json to_json(const command_answer& a) {
    // The fields go in first, so a field named like one of the answer's own keys set below is
    // overwritten.
    nlohmann::json j = a.fields.is_object() ? a.fields : nlohmann::json::object();
    j["ok"] = a.ok();
    j["exit"] = a.exit;
    if (!a.out.empty()) {
        j["out"] = a.out; // already UTF-8: JSON records and lines made for a terminal
    }
    if (a.error) {
        j["error"] = {{"code", error_name(*a.error)},
                      {"detail", latin1_to_utf8(a.detail)},
                      {"advised", a.advised}};
    }
    return j;
}

command_answer answer_from_json(const nlohmann::json& j) {
    if (!j.is_object()) {
        return advised_failure(error_code::locked, "the player answered something unreadable");
    }
    command_answer a;
    // Fetched as JSON and then tested: asking value() for an int directly would throw on a string,
    // where this falls back to exit_usage.
    const nlohmann::json status = j.value("exit", nlohmann::json(exit_usage));
    a.exit = status.is_number_integer() ? status.get<int>() : exit_usage;
    const nlohmann::json out = j.value("out", nlohmann::json(""));
    a.out = out.is_string() ? out.get<std::string>() : "";
    // A missing "ok" counts as a failure. When it is true, "error" is not looked at.
    if (!j.value("ok", false)) {
        const nlohmann::json error = j.value("error", nlohmann::json::object());
        const std::string code = error.is_object() ? error.value("code", "") : "";
        // A code name that is not in the error table is read as `locked`.
        a.error = error_named(code).value_or(error_code::locked);
        a.detail = error.is_object() ? error.value("detail", "") : "";
        a.advised = error.is_object() && error.value("advised", false);
    }
    for (const auto& [key, value] : j.items()) {
        if (key != "ok" && key != "exit" && key != "out" && key != "error") {
            a.fields[key] = value;
        }
    }
    return a;
}

} // namespace qorlum
