// edit (its row in writing_commands.cpp): the schedule editor's OK step without the window. Each
// option given stands for an edit the operator changed; the others stay untouched, and the radios
// and boxes stay as the editor would show them for the record. The answer is the record as saved,
// as JSON.
#include "control/writing_commands.h"

#include "control/error_mapping.h"
#include "control/json_records.h"
#include "dialogs/edit_arguments.h"
#include "library/records.h"
#include "model/program.h"
#include "text/input_quote.h"
#include "text/schedule_text.h"

#include <array>

namespace qorlum {

namespace {

nlohmann::json record_json(const mes_blk& r) {
    nlohmann::json j = to_json(r);
    j["commence_date"] = format_date(r.commence);
    j["commence_time"] = format_time(r.commence);
    j["expiry_date"] = format_date(r.expiry);
    j["expiry_time"] = format_time(r.expiry);
    return j;
}

} // namespace

void edit_handler(command_runtime& rt, const command_args& a) {
    auto taken = read_edit_arguments([&a](std::string_view flag) { return a.text(flag); });
    if (auto* fault = std::get_if<edit_argument_fault>(&taken)) {
        rt.answer(failure(error_code_of(*fault), fault->detail));
        return;
    }
    const program& p = rt.state();
    const std::int64_t index = *a.number("--message");
    if (index < 0 || index >= p.messages.count) {
        rt.answer(failure(error_code::no_such_message,
                          quoted_input(*a.text("--message")) + " (the table holds " +
                              std::to_string(p.messages.count) + " messages)"));
        return;
    }
    const int i = static_cast<int>(index);
    const mes_blk& record = p.messages.items[static_cast<std::size_t>(i)];
    rt.commit_message(i, editor_ok(record, changes_for(record, std::get<edit_arguments>(taken))));
    rt.log("message " + std::to_string(i) + " edited");
    rt.answer_once_saved([&p, i] {
        const mes_blk& saved = p.messages.items[static_cast<std::size_t>(i)];
        std::array<std::uint8_t, mes_blk_size> bytes{};
        encode(saved, bytes);
        command_answer answer = success(record_json(saved).dump(2) + "\n");
        answer.fields["record"] = bytes; // the stored bytes, for clients of the socket
        return answer;
    });
}

} // namespace qorlum
