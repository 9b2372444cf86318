#include "model/program.h"

#include "model/disk_parking.h"

#include <ctime>

namespace qorlum {

std::int32_t system_time() {
    return static_cast<std::int32_t>(std::time(nullptr));
}

program::program(std::filesystem::path dir, time_source clock_source)
    : time(std::move(clock_source)), store(std::move(dir)) {
    // At process start the snapshot holds its initial values and is refreshed once.
    store.clear_slot_flags();
    update_clock();
}

void close_players(program& p) {
    if (p.voice.file) {
        p.store.close_playback(p.voice.slot, p.voice.file);
    }
    if (p.music.file) {
        p.store.close_playback(p.music.slot, p.music.file);
    }
}

program::~program() {
    // At exit the players let go of their files first, so a sound given up while it played is
    // deleted now, then the parked disk work goes.
    close_players(*this);
    discard_parked_work(*this);
}

} // namespace qorlum
