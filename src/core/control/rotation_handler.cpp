// rotation (its row in writing_commands.cpp): the message list of the main window with the rate
// its radios show for each entry and what the schedule editor shows for it, and the rate buttons
// themselves. A rate is the window's command on the entry as it stands now, so the same rate
// twice can undo the first, as two clicks do.
#include "control/writing_commands.h"

#include "dialogs/schedule_editor.h"
#include "library/latin1_text.h"
#include "model/program.h"
#include "playback/rotation_rate.h"
#include "recording/user_messages.h"
#include "text/input_quote.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace qorlum {

namespace {

const char* rate_word(rotation_rate r) {
    switch (r) {
    case rotation_rate::inactive:
        return "inactive";
    case rotation_rate::normal:
        return "normal";
    case rotation_rate::high:
        break;
    }
    return "high";
}

std::optional<rotation_rate> rate_of(const std::string& word) {
    for (const rotation_rate r :
         {rotation_rate::inactive, rotation_rate::normal, rotation_rate::high}) {
        if (word == rate_word(r)) {
            return r;
        }
    }
    return std::nullopt;
}

const char* importance_word(importance_radio r) {
    switch (r) {
    case importance_radio::very_low:
        return "very-low";
    case importance_radio::low:
        return "low";
    case importance_radio::normal:
        return "normal";
    case importance_radio::high:
        return "high";
    case importance_radio::very_high:
        break;
    }
    return "very-high";
}

// One row of the list: the entries that hold audio, as the window lists them.
nlohmann::json row_json(const program& p, int index) {
    const mes_blk& e = p.messages.items[static_cast<std::size_t>(index)];
    const editor_view v = editor_setup(e);
    nlohmann::json days = nlohmann::json::array();
    for (const weekday_box& box : weekday_boxes) {
        if ((v.weekdays & box.bit) != 0) {
            days.push_back(box.label);
        }
    }
    return {{"index", index},
            {"name", latin1_to_utf8(v.name)},
            {"rate", rate_word(displayed_rate(e, p.clock))},
            {"user_message", listed_user_message(e)},
            {"commence_date", latin1_to_utf8(v.commence_date)},
            {"commence_time", latin1_to_utf8(v.commence_time)},
            {"expiry_date", latin1_to_utf8(v.expiry_date)},
            {"expiry_time", latin1_to_utf8(v.expiry_time)},
            {"from", latin1_to_utf8(v.from)},
            {"to", latin1_to_utf8(v.to)},
            {"days", days},
            {"importance", importance_word(v.importance)}};
}

std::string table_text(const program& p, bool as_json) {
    nlohmann::json rows = nlohmann::json::array();
    std::ostringstream out;
    for (int i = 0; i < p.messages.count; ++i) {
        if (p.messages.items[static_cast<std::size_t>(i)].slot < 0) {
            continue; // no audio: the window lists it not
        }
        const nlohmann::json row = row_json(p, i);
        rows.push_back(row);
        out << i << '\t' << row["rate"].get<std::string>() << '\t' << row["name"].get<std::string>()
            << '\n';
    }
    return as_json ? rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"
                   : out.str();
}

} // namespace

void rotation_handler(command_runtime& rt, const command_args& a) {
    const program& p = rt.state();
    const bool as_json = a.has("--json");
    const auto index = a.number("--message");
    const auto rate = a.text("--rate");
    if (!index && !rate) {
        rt.answer(success(table_text(p, as_json)));
        return;
    }
    if (!index || !rate) {
        rt.answer(failure(error_code::usage, "--message and --rate go together"));
        return;
    }
    const auto r = rate_of(*rate);
    if (!r) {
        rt.answer(failure(error_code::usage,
                          "--rate " + quoted_input(*rate) + " (inactive, normal or high)"));
        return;
    }
    if (*index < 0 || *index >= p.messages.count ||
        p.messages.items[static_cast<std::size_t>(*index)].slot < 0) {
        rt.answer(
            advised_failure(error_code::no_such_message,
                            quoted_input(*a.text("--message")) +
                                " is no listed message; qorlum-tool rotation DIR lists them"));
        return;
    }
    const int i = static_cast<int>(*index);
    mes_blk rated = p.messages.items[static_cast<std::size_t>(i)];
    apply_rate(rated, *r, p.clock);
    rt.commit_message(i, rated);
    rt.log("message " + std::to_string(i) + " rate " + rate_word(*r));
    rt.answer_once_saved([&p, i, as_json] {
        const nlohmann::json row = row_json(p, i);
        return success(as_json ? row.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                                     "\n"
                               : std::to_string(i) + '\t' + row["rate"].get<std::string>() + '\t' +
                                     row["name"].get<std::string>() + '\n');
    });
}

} // namespace qorlum
