/*
 * Keeps the back-end rows sorted by rank and turns a request into devices. Static entries insert
 * their rows at start-up; `open_sound` then splits a "ROW:NAME" device, chooses a row and calls
 * its `open`, or returns a refusal. The list holds pointers, so a row must outlive every lookup.
 */
#include "sound_registry.h"

#include "text/command_words.h"

#include <algorithm>

namespace qorlum {

namespace {

// A function's own static: filled by the entries' constructors whatever the order in which
// the units start.
std::vector<const sound_backend*>& rows() {
    static std::vector<const sound_backend*> list;
    return list;
}

} // namespace

sound_backend_entry::sound_backend_entry(const sound_backend& row) {
    auto& list = rows();
    // `upper_bound` places a row after those of equal rank, so equal ranks keep the order in which
    // their entries were constructed.
    list.insert(std::upper_bound(list.begin(), list.end(), &row,
                                 [](const sound_backend* a, const sound_backend* b) {
                                     return a->rank < b->rank;
                                 }),
                &row);
}

std::vector<const sound_backend*> sound_backends() {
    return rows();
}

const sound_backend* find_sound_backend(std::string_view name) {
    for (const sound_backend* row : rows()) {
        if (row->name == name) {
            return row;
        }
    }
    return nullptr;
}

namespace {

// A device named "ROW:NAME" (pulse:default, alsa:hw:1,0) asks that row for NAME.
sound_request with_row_named(const sound_request& r) {
    sound_request out = r;
    if (r.backend.empty() && r.device) {
        const auto colon = r.device->find(':');
        // Splits at the first colon, and only when a row has that prefix: "alsa:hw:1,0" gives
        // "alsa" and "hw:1,0", while "hw:1,0" stays whole if no row is called "hw".
        if (colon != std::string::npos && find_sound_backend(r.device->substr(0, colon))) {
            out.backend = r.device->substr(0, colon);
            out.device = r.device->substr(colon + 1);
        }
    }
    return out;
}

} // namespace

const sound_backend* choose_sound_backend(const sound_request& asked) {
    const sound_request r = with_row_named(asked);
    if (!r.backend.empty()) {
        // A named row is taken without asking `offers`, and an unknown name gives null rather than
        // falling back to another row.
        return find_sound_backend(r.backend);
    }
    for (const sound_backend* row : rows()) {
        if (row->offers && row->offers(r)) {
            return row;
        }
    }
    return nullptr;
}

sound_opened open_sound(host& h, const sound_request& asked) {
    // Split here too, because `open` must get the device without its row prefix; the repeat inside
    // `choose_sound_backend` changes nothing.
    const sound_request r = with_row_named(asked);
    const sound_backend* row = choose_sound_backend(r);
    if (!row) {
        sound_opened none;
        none.refusal = r.backend.empty()
                           ? "this program has no sound back end"
                           : "this program has no sound back end \"" + r.backend + "\"";
        return none;
    }
    return row->open(h, r);
}

int find_output(const sound_devices& devices, const std::string& name) {
    for (int id = 0; id < devices.output_count(); ++id) {
        // Key and name are tested together for each id, so a lower id matching by name wins over a
        // higher one matching by key.
        if (devices.output_key(id) == name || devices.output_name(id) == name) {
            return id;
        }
    }
    return -1;
}

int find_input(const sound_devices& devices, const std::string& name) {
    for (int id = 0; id < devices.input_count(); ++id) {
        if (devices.input_key(id) == name || devices.input_name(id) == name) {
            return id;
        }
    }
    return -1;
}

int listed_output(const sound_devices& devices, const std::string& words) {
    // Words that parse as an index win over a key or name with the same text.
    const auto index = parse_integer(words, 0, devices.output_count() - 1);
    return index ? static_cast<int>(*index) : find_output(devices, words);
}

} // namespace qorlum
