/*
 * Keeps sessions in a map from cookie value to CSRF token and time of last use, next to a single
 * budget of failed logins. open adds a session, touch finds and renews it, close drops it.
 * login_wait reads the budget and login_failed spends from it, both after refill has brought it up
 * to date. One mutex covers the map, the budget and the clock.
 */
#include "console_sessions.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qorlum::console {

std::string random_token() {
    static const bool ready = ::sodium_init() >= 0;
    (void)ready; // randombytes works without it too, from getrandom
    std::array<unsigned char, 32> bytes{};
    ::randombytes_buf(bytes.data(), bytes.size());
    std::string hex;
    for (const unsigned char b : bytes) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

std::pair<std::string, session_info> console_sessions::open() {
    std::string cookie = random_token();
    session_info info{random_token()};
    const std::lock_guard lock(mutex_);
    const auto t = now();
    // Sweeps out sessions whose browser never came back; touch drops an expired one only when its
    // cookie is shown again.
    std::erase_if(sessions_, [t](const auto& s) { return t - s.second.last > session_idle_limit; });
    sessions_[cookie] = entry{info, t};
    return {std::move(cookie), std::move(info)};
}

std::optional<session_info> console_sessions::touch(const std::string& cookie) {
    const std::lock_guard lock(mutex_);
    const auto it = sessions_.find(cookie);
    if (it == sessions_.end()) {
        return std::nullopt;
    }
    const auto t = now();
    if (t - it->second.last > session_idle_limit) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.last = t;
    return it->second.info;
}

void console_sessions::close(const std::string& cookie) {
    const std::lock_guard lock(mutex_);
    sessions_.erase(cookie);
}

// The caller holds mutex_. The first call only notes the time, as the budget starts full.
void console_sessions::refill(clock::time_point t) {
    if (login_checked_) {
        const double refilled = std::chrono::duration<double>(t - *login_checked_).count() /
                                std::chrono::duration<double>(login_refill).count();
        login_tokens_ = std::min<double>(login_burst, login_tokens_ + refilled);
    }
    login_checked_ = t;
}

std::optional<int> console_sessions::login_wait() {
    const std::lock_guard lock(mutex_);
    refill(now());
    if (login_tokens_ >= 1) {
        return std::nullopt;
    }
    // With the budget at 0.5 the wait is 0.5 * 12 = 6 seconds. Rounding up keeps a refused login
    // from being told 0.
    const double wait = (1 - login_tokens_) * std::chrono::duration<double>(login_refill).count();
    return static_cast<int>(std::ceil(wait));
}

void console_sessions::login_failed() {
    const std::lock_guard lock(mutex_);
    refill(now());
    login_tokens_ = std::max(0.0, login_tokens_ - 1);
}

void console_sessions::set_now(std::function<clock::time_point()> now) {
    const std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

} // namespace qorlum::console
