#include "program.h"

#include "import/disk_parking.h"
#include "playback/players.h"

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

program::~program() {
    // At exit the players let go of their files first, so a sound given up while it played is
    // deleted now, then the parked disk work goes.
    close_players(*this);
    discard_parked_work(*this);
}

} // namespace qorlum
