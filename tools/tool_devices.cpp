#include "tool_devices.h"

#include "alsa_device.h"
#include "platform/queue_host.h"
#include "tool_libraries.h"

#include <memory>

namespace qorlum::tool {

offline_runtime::devices_fn tool_devices() {
    return []() -> const sound_devices& {
        static queue_host host;
        static alsa_devices devices(host);
        return devices;
    };
}

} // namespace qorlum::tool
