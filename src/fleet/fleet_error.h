// The error value of the fleet's operations: one line saying what failed, for the caller to
// print or log. Operations return std::variant<T, fleet_error>; nothing here throws.
#pragma once

#include <string>
#include <variant>

namespace qorlum::fleet {

struct fleet_error {
    std::string what;
};

template <typename T> using result = std::variant<T, fleet_error>;

template <typename T> const fleet_error* error_of(const result<T>& r) {
    return std::get_if<fleet_error>(&r);
}

} // namespace qorlum::fleet
