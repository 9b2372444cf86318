// The name of a case of a parameterised test: its `name` with everything but letters and
// digits as '_', as GoogleTest wants it.
#pragma once

#include <cctype>
#include <string>

namespace qorlum::fleet::test {

struct case_name {
    template <typename Info> std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& c : n) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return n;
    }
};

} // namespace qorlum::fleet::test
