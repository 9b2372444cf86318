// settings (its row in writing_commands.cpp): the on-hold level and the output device, with the
// device list the settings dialog shows and the device played on marked. With options it stores
// them as the dialog does: the level as the table typed it (0..100) and no longer than the
// dialog's edit takes, the device with the key that lets the player find it again when the list
// changes.
#include "control/writing_commands.h"

#include "dialogs/settings_rules.h"
#include "model/program.h"
#include "platform/sound_device.h"
#include "text/command_words.h"
#include "text/input_quote.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace qorlum {

namespace {

// The list index of the output in use, worked out anew from the stored index, the output
// remembered for this directory and the keys of the present list. It can therefore differ from
// p.settings.output_device.
int played_on(const program& p, const sound_devices& devices) {
    return checked_output_device(p.settings.output_device, remembered_output(p.directory()),
                                 output_keys(devices));
}

std::string shown_json(const program& p, const sound_devices& devices) {
    const int playing = played_on(p, devices);
    nlohmann::json list = nlohmann::json::array();
    for (int id = 0; id < devices.output_count(); ++id) {
        list.push_back({{"id", id},
                        {"key", devices.output_key(id)},
                        {"name", devices.output_name(id)},
                        {"playing", id == playing}});
    }
    const nlohmann::json j = {{"on_hold_level", int{p.settings.on_hold_level}},
                              {"output_device", playing},
                              {"devices", list}};
    // An ALSA name need not be valid UTF-8, and dump() throws on such bytes by default; with
    // replace they come out as U+FFFD.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string shown(const program& p, const sound_devices& devices, bool as_json) {
    if (as_json) {
        return shown_json(p, devices);
    }
    const int playing = played_on(p, devices);
    std::ostringstream out;
    // int{} makes the stream print a number; a level of a char-sized type would come out as a
    // character.
    out << "on_hold_level\t" << int{p.settings.on_hold_level} << '\n'
        << "output_device\t" << playing << '\n';
    for (int id = 0; id < devices.output_count(); ++id) {
        out << (id == playing ? "* " : "  ") << id << '\t' << devices.output_key(id) << '\t'
            << devices.output_name(id) << '\n';
    }
    return out.str();
}

} // namespace

int device_id(const sound_devices& devices, const std::string& given) {
    // A number from 0 to 127 is only ever an index: with 3 devices, "5" gives -1 even if a device
    // is named "5". Other text is compared whole with each key and name, and the lowest matching
    // id wins.
    if (auto index = parse_integer(given, 0, 127)) {
        return *index < devices.output_count() ? static_cast<int>(*index) : -1;
    }
    for (int id = 0; id < devices.output_count() && id <= 127; ++id) {
        if (devices.output_key(id) == given || devices.output_name(id) == given) {
            return id;
        }
    }
    return -1;
}

void settings_handler(command_runtime& rt, const command_args& a) {
    const auto level = a.text("--level");
    const auto device = a.text("--device");
    if (level && level->size() > level_edit_chars) {
        rt.answer(failure(error_code::bad_number,
                          quoted_input(*level) + " (the level takes at most 3 characters)"));
        return;
    }
    std::optional<int> id;
    if (device) {
        id = device_id(rt.outputs(), *device);
        if (*id < 0) {
            rt.answer(
                failure(error_code::no_device,
                        quoted_input(*device) + " (run qorlum-tool settings DIR for the list)"));
            return;
        }
    }
    const bool as_json = a.has("--json");
    if (!level && !device) {
        rt.answer(success(shown(rt.state(), rt.outputs(), as_json)));
        return;
    }
    if (level) {
        rt.set_level(static_cast<std::uint8_t>(*a.number("--level")));
    }
    if (id) {
        rt.set_output_device(*id);
    }
    const program& p = rt.state();
    rt.log("settings: level " + std::to_string(p.settings.on_hold_level) + ", output device " +
           std::to_string(p.settings.output_device));
    rt.answer_once_saved([&saved = p, &devices = rt.outputs(), as_json] {
        command_answer answer = success(shown(saved, devices, as_json));
        answer.fields["level"] = int{saved.settings.on_hold_level};
        answer.fields["output_device"] = int{saved.settings.output_device};
        return answer;
    });
}

} // namespace qorlum
