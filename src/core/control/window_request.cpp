/*
 * Makes one exchange with the player in `dir`: connect, send a JSON command, wait for one line.
 * The first step that fails ends it with a text; nullopt is returned only for an object whose "ok"
 * is true.
 */
#include "control/window_request.h"

#include "control/control_client.h"

#include <nlohmann/json.hpp>

namespace qorlum {

std::optional<std::string> ask_to_show_window(const std::filesystem::path& dir, int timeout_ms) {
    auto client = control_client::connect(dir);
    if (!client) {
        return "no player listens in " + dir.string();
    }
    if (!client->send(nlohmann::json{{"command", show_window_request}}.dump())) {
        return "the player in " + dir.string() + " closed its socket";
    }
    const auto line = client->receive(timeout_ms);
    if (!line) {
        return "the player in " + dir.string() +
               (client->timed_out() ? " gave no answer" : " closed its socket");
    }
    // Without exceptions, text that is no JSON gives a discarded value; is_object() stops it
    // before value(), which throws on anything but an object.
    const auto answer = nlohmann::json::parse(*line, nullptr, false);
    if (!answer.is_object() || answer.value("ok", false) != true) {
        // The headless player knows no window: it answers that the command is unknown.
        return "the player in " + dir.string() + " has no window to show";
    }
    return std::nullopt;
}

} // namespace qorlum
