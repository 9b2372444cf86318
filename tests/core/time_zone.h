// Sets TZ for one test and puts the previous value back, so local-time code can be tested in
// any zone the system's time zone data holds.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace qorlum::test {

class time_zone {
public:
    explicit time_zone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            had_ = true;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~time_zone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    time_zone(const time_zone&) = delete;
    time_zone& operator=(const time_zone&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

} // namespace qorlum::test
