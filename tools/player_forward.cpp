/*
 * Sends a command to the player over a control_client connection and turns what comes back into
 * JSON, a record or an exit status. forward_to_player makes one request and waits for one answer
 * line; once connected, it reports its own failures in the same form as a player's answer. The
 * caller can therefore pass any answer to answer_status, and to answered_record when it expects a
 * message entry.
 */
#include "player_forward.h"

#include "tool_errors.h"
#include "tool_registry.h"

#include "control/control_client.h"

#include <array>
#include <iostream>
#include <system_error>

namespace qorlum::tool {

namespace {

// The error codes a player answers with, by the names it sends them under.
std::optional<tool_error> error_named(const std::string& name) {
    // The search relies on the codes running without gaps from 0 up to code_count.
    for (int i = 0; i < static_cast<int>(tool_error::code_count); ++i) {
        const auto e = static_cast<tool_error>(i);
        if (error_name(e) == name) {
            return e;
        }
    }
    return std::nullopt;
}

nlohmann::json failed(const std::string& code, const std::string& detail) {
    return {{"ok", false}, {"exit", exit_usage}, {"error", {{"code", code}, {"detail", detail}}}};
}

} // namespace

std::optional<nlohmann::json> forward_to_player(const std::filesystem::path& dir,
                                                const std::string& command,
                                                const std::vector<std::string>& words) {
    auto client = control_client::connect(dir);
    if (!client) {
        // This is the one case that returns nothing. After a connection every failure becomes an
        // answer, so the caller does not mistake it for the absence of a player.
        return std::nullopt;
    }
    std::error_code ec;
    // The error_code form keeps an unreadable working directory from throwing.
    const auto cwd = std::filesystem::current_path(ec);
    const nlohmann::json request = {{"command", command}, {"args", words}, {"cwd", cwd.string()}};
    if (!client->send(request.dump())) {
        return failed("locked", "the player in " + dir.string() +
                                    " closed its socket; run the command again");
    }
    const auto line = client->receive();
    if (!line) {
        return failed("locked", "the player in " + dir.string() +
                                    " gave no answer; see its log, then run the command again");
    }
    // Exceptions are off, so broken text yields a discarded value; that is no object either, and
    // one test covers both cases.
    auto answer = nlohmann::json::parse(*line, nullptr, false);
    if (!answer.is_object()) {
        return failed("locked", "the player in " + dir.string() + " answered something unreadable");
    }
    return answer;
}

std::optional<mes_blk> answered_record(const nlohmann::json& answer) {
    const nlohmann::json bytes = answer.value("record", nlohmann::json());
    // The byte count must match exactly, because decode_mes_blk gets an array of that fixed size.
    if (!answer.value("ok", false) || !bytes.is_array() || bytes.size() != mes_blk_size) {
        return std::nullopt;
    }
    std::array<std::uint8_t, mes_blk_size> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // An element that is not an unsigned number becomes 0 instead of raising a type error.
        raw[i] = bytes[i].is_number_unsigned() ? bytes[i].get<std::uint8_t>() : 0;
    }
    return decode_mes_blk(raw);
}

// Prints nothing for a successful answer. The status comes from "exit" whether or not the command
// succeeded.
int answer_status(const nlohmann::json& answer) {
    if (!answer.value("ok", false)) {
        const nlohmann::json error = answer.value("error", nlohmann::json::object());
        const std::string code = error.is_object() ? error.value("code", "") : "";
        const std::string detail = error.is_object() ? error.value("detail", "") : "";
        // A code this tool does not know is reported as locked, still with the detail the player
        // sent.
        const tool_error e = error_named(code).value_or(tool_error::locked);
        // An import's and a recording's lines say what to do themselves, as the command's own do.
        if (e == tool_error::import_failed || e == tool_error::locked ||
            e == tool_error::recording_dropped || e == tool_error::too_many_entries) {
            fail_advised(e, detail);
        } else {
            fail(e, detail);
        }
    }
    // A missing or non-integer "exit" gives exit_usage, even when "ok" is true.
    const nlohmann::json status = answer.value("exit", nlohmann::json(exit_usage));
    return status.is_number_integer() ? status.get<int>() : exit_usage;
}

} // namespace qorlum::tool
