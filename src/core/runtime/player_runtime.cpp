#include "runtime/player_runtime.h"

#include <utility>

namespace qorlum {

player_runtime::player_runtime(host& h, sound_devices& devices, std::filesystem::path dir,
                               time_source clock)
    : host_(h), program_(std::move(dir), std::move(clock)), session_(program_, devices, h) {}

player_runtime::~player_runtime() = default;

std::optional<std::string> player_runtime::listen(log_function log) {
    if (!control_) {
        control_ = std::make_unique<control_service>(session_, host_);
    }
    if (log) {
        control_->set_log(std::move(log));
    }
    return control_->listen();
}

void player_runtime::event(const std::string& kind, const std::string& text) {
    if (control_) {
        control_->event(kind, text);
    }
}

session_start player_runtime::start(std::optional<int> device_for_this_run, front_step front) {
    session_start started = session_.start(device_for_this_run);
    if (started.started()) {
        idle_hook_ = host_.add_idle_hook([this, front = std::move(front)] {
            const bool more = idle();
            return (front && front()) || more;
        });
    }
    return started;
}

bool player_runtime::idle() {
    // The order is the one the header sets out: the session's refill and save, then the
    // control service, which sees that save in the same pass.
    const bool more = session_.idle();
    return (control_ && control_->idle()) || more;
}

} // namespace qorlum
