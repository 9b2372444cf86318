// qorlum-tool settings DIR [--level N] [--device NAME|INDEX]: the on-hold level and the output
// device of an installation, with the device list the settings dialog shows and the device the
// player plays on marked. With options it stores them as the dialog does: the level text through
// the same rules as the dialog's edit, the device with the key that lets the player find it
// again when the list changes; it holds the installation's lock while it does.
#include "tool_args.h"
#include "tool_errors.h"
#include "tool_registry.h"
#include "writer_lock.h"

#include "alsa_device.h"
#include "dialogs/settings_rules.h"
#include "library/state_file.h"
#include "platform/queue_host.h"
#include "program.h"

#include <iostream>

namespace qorlum::tool {

namespace {

const char* const usage_text = "settings DIR [--level N] [--device NAME|INDEX]";

void show(const program& p, const alsa_devices& devices) {
    const std::vector<std::string> keys = output_keys(devices);
    const int playing =
        checked_output_device(p.settings.output_device, remembered_output(p.directory()), keys);
    std::cout << "on_hold_level\t" << int{p.settings.on_hold_level} << '\n'
              << "output_device\t" << playing << '\n';
    for (int id = 0; id < devices.output_count(); ++id) {
        const alsa_pcm& pcm = devices.outputs()[static_cast<std::size_t>(id)];
        std::cout << (id == playing ? "* " : "  ") << id << '\t' << pcm.name << '\t' << pcm.product
                  << '\n';
    }
}

// The id of a device given by its list index, its PCM name or its product name; -1 when none.
int device_id(const alsa_devices& devices, const std::string& given) {
    if (auto index = parse_integer(given, 0, 127)) {
        return *index < devices.output_count() ? static_cast<int>(*index) : -1;
    }
    const int id = devices.find_output(given);
    return id <= 127 ? id : -1;
}

int store(const std::filesystem::path& dir, const alsa_devices& devices,
          const std::optional<std::string>& level, std::optional<int> device) {
    auto lock = lock_for_writing(dir);
    if (!lock) {
        return exit_usage;
    }
    program p(dir);
    load_to_write(p);
    if (level) {
        p.settings.on_hold_level = read_level_edit(*level).level;
    }
    const std::optional<std::string> before = remembered_output(dir);
    if (device) {
        p.settings.output_device = static_cast<std::int8_t>(*device);
        // The key first, as the player writes them: a state that then fails to be written gets
        // the old key back, so neither file says what the other does not.
        if (!remember_output(dir, devices.output_key(*device))) {
            return fail(tool_error::unwritable_file,
                        quoted_input((dir / devices_file_name).string()));
        }
    }
    if (!save_state(p)) {
        if (device) {
            (void)remember_output(dir, before.value_or(std::string()));
        }
        return fail(tool_error::unwritable_file, quoted_input((dir / state_file_name).string()));
    }
    show(p, devices);
    return exit_ok;
}

const tool_command settings_cmd{
    "settings", usage_text, [](const std::vector<std::string>& given) {
        std::vector<std::string> args = given;
        bool missing = false;
        const auto level = take_option(args, "--level", missing);
        const auto device = take_option(args, "--device", missing);
        if (missing || args.size() != 1) {
            return fail(tool_error::usage, usage_text);
        }
        if (level && level->size() > level_edit_chars) {
            return fail(tool_error::bad_number,
                        quoted_input(*level) + " (the level takes at most 3 characters)");
        }
        if (int status = check_installation(args[0]); status != exit_ok) {
            return status;
        }
        queue_host host;
        const alsa_devices devices(host);
        std::optional<int> id;
        if (device) {
            id = device_id(devices, *device);
            if (*id < 0) {
                return fail(tool_error::no_device,
                            quoted_input(*device) + " (run qorlum-tool settings DIR for the list)");
            }
        }
        if (!level && !device) {
            program p(args[0]);
            load_state(p);
            show(p, devices);
            return exit_ok;
        }
        return store(args[0], devices, level, id);
    }};

} // namespace

} // namespace qorlum::tool
