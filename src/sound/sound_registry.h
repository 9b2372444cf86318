// The sound back ends of this program, a list of rows chosen from by name in one place. Each
// back end adds its row with a `sound_backend_entry` in its own unit; a program offers the back
// ends it links (whole, see CMakeLists.txt). A front end says what it wants (a device by name,
// or a stream to a descriptor) and gets devices behind the core's interface, never a concrete
// back end's type.
#pragma once

#include "platform/host.h"
#include "platform/sound_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorlum {

// What a front end asks for.
struct sound_request {
    // The back end by its row's name; when empty, the first row that `offers` the request.
    std::string backend;
    // An output by its id, key or name in the list, or any name the back end opens; the
    // listed devices when empty. "ROW:NAME" asks the row of that name for NAME.
    std::optional<std::string> device;
    // A stream back end: the descriptor it writes to, and its sample rate and encoding words.
    int fd = 1;
    int rate = 8000;
    std::string encoding = "slin";
    // A stream's reader went (0) or the descriptor failed (the errno); on the host's thread.
    std::function<void(host& h, int error)> ended;
    // A line a back end has for the log (what it dropped, why), on the host's thread.
    std::function<void(const std::string& line)> log;
};

// The devices a row made, and the output the request named.
struct sound_opened {
    std::unique_ptr<sound_devices> devices;
    std::optional<int> output;
    std::string refusal; // why there are no devices: the device does not open, in a line
};

// One device as a list shows it: what names it across runs, and what the user reads.
struct sound_entry {
    std::string key;
    std::string description;
};

struct sound_backend {
    std::string_view name;
    std::string_view opens;       // what it plays into, for the devices list and help
    std::string_view device_help; // which names --device takes beyond the list
    // What it needs of the session's buffers: samples a buffer holds, and how many buffers
    // ahead of the one playing it wants written.
    int buffer_samples = 4096;
    int buffers_ahead = 2;
    // Ranked before the rows of a higher rank when a request names no back end.
    int rank = 0;
    // Whether it takes a request that names no back end.
    bool (*offers)(const sound_request&) = nullptr;
    sound_opened (*open)(host&, const sound_request&) = nullptr;
    // The devices it lists for one direction; empty for a back end that lists none.
    std::vector<sound_entry> (*list)(bool output) = nullptr;
};

// Adds a row to the list at start-up; a back end's unit holds one as a static object.
struct sound_backend_entry {
    explicit sound_backend_entry(const sound_backend& row);
};

// Every row, by rank.
std::vector<const sound_backend*> sound_backends();
const sound_backend* find_sound_backend(std::string_view name);
// The row that takes `r`: the one it names, else the first that offers it; null when none.
const sound_backend* choose_sound_backend(const sound_request& r);
// Devices for `r` from the row that takes it; a refusal that says so when no row does.
sound_opened open_sound(host& h, const sound_request& r);

// The id of the output (input) whose key or name is `name`, or -1.
int find_output(const sound_devices& devices, const std::string& name);
int find_input(const sound_devices& devices, const std::string& name);
// The output a request's device words name in `devices`: its place in the list, its key or
// its name; -1 when none of them.
int listed_output(const sound_devices& devices, const std::string& words);

} // namespace qorlum
