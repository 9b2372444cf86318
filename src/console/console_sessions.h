// The logged-in browsers: each session a random cookie value and a random CSRF token of its own,
// forgotten after 12 hours without a request or at logout. The logins are rate-limited here too:
// a burst of failed attempts, then one every 12 seconds, for all clients together, so guessing
// the password from many addresses is no faster than from one; a right password costs nothing.
// Thread-safe: the server answers on many threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qorlum::console {

inline constexpr std::chrono::hours session_idle_limit{12};
// Failed logins a burst may hold, and how often one more is allowed.
inline constexpr int login_burst = 5;
inline constexpr std::chrono::seconds login_refill{12};

struct session_info {
    std::string csrf;
};

class console_sessions {
public:
    using clock = std::chrono::steady_clock;

    // A new session: its cookie value and token.
    std::pair<std::string, session_info> open();
    // The session of a cookie value, its idle time restarted; nothing when unknown or expired.
    std::optional<session_info> touch(const std::string& cookie);
    void close(const std::string& cookie);

    // Whether one more login may be tried now; when not, the seconds until one may.
    std::optional<int> login_wait();
    // A login that failed: it spends one attempt of the budget.
    void login_failed();

    // For tests: the clock the idle limit and the login budget are counted on.
    void set_now(std::function<clock::time_point()> now);

private:
    clock::time_point now() const { return now_ ? now_() : clock::now(); }
    void refill(clock::time_point t);
    std::mutex mutex_;
    struct entry {
        session_info info;
        clock::time_point last;
    };
    std::map<std::string, entry> sessions_;
    double login_tokens_ = login_burst;
    std::optional<clock::time_point> login_checked_;
    std::function<clock::time_point()> now_;
};

// 32 random bytes in hex.
std::string random_token();

} // namespace qorlum::console
