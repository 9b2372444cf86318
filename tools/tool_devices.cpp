#include "tool_devices.h"

#include "platform/queue_host.h"
#include "sound_registry.h"
#include "tool_libraries.h"

#include <memory>

namespace qorlum::tool {

offline_runtime::devices_fn tool_devices() {
    return []() -> const sound_devices& {
        // Declared before the devices because statics are destroyed in reverse order, so the host
        // given to open_sound outlives them.
        static queue_host host;
        static const std::unique_ptr<sound_devices> devices = open_sound(host, {}).devices;
        // A null result is kept as well: the initializer runs once, so later calls land here
        // without trying again.
        if (!devices) {
            // Static, since the caller gets a reference that must stay valid after the return.
            static const struct none final : sound_devices {
                int output_count() const override { return 0; }
                std::string output_name(int) const override { return {}; }
                std::unique_ptr<wave_out> open_output(int, const wave_format&,
                                                      notice_sink&) override {
                    return nullptr;
                }
                bool set_output_volume(int, std::uint32_t) override { return false; }
                int input_count() const override { return 0; }
                std::string input_name(int) const override { return {}; }
                std::unique_ptr<wave_in> open_input(int, const wave_format&,
                                                    notice_sink&) override {
                    return nullptr;
                }
            } empty;
            return empty;
        }
        return *devices;
    };
}

} // namespace qorlum::tool
