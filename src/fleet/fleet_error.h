// The error value of the fleet's operations: a code of the one error table and one line saying
// what failed, for the caller to print or log. Operations return std::variant<T, fleet_error>;
// nothing here throws.
#pragma once

#include "errors/error_table.h"

#include <string>
#include <variant>

namespace qorlum::fleet {

struct fleet_error {
    error_code code;
    std::string what; // the line, its advice included
};

template <typename T> using result = std::variant<T, fleet_error>;

template <typename T> const fleet_error* error_of(const result<T>& r) {
    return std::get_if<fleet_error>(&r);
}

} // namespace qorlum::fleet
