/*
 * Collects metrics as text in one string stream, in the order of the calls, so a family has to be
 * written before its samples; gauge does both.
 */
#include "exposition.h"

#include "text/markup_text.h"

#include <cmath>
#include <cstdint>

namespace qorlum::cli {

namespace {

// Whole values below 1e15 go through a 64-bit integer, so 1700000000.0 prints as 1700000000; the
// bound keeps the cast in range. Fractions, larger values, infinities and NaN go to one_decimal.
std::string number(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(v));
    }
    return one_decimal(v);
}

} // namespace

std::string metric_label(const std::string& name, const std::string& value) {
    std::string out = name + "=\"";
    for (char c : value) {
        // A backslash or quote gains a backslash, so a"b becomes a\"b and cannot end the label
        // early.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + '"';
}

void exposition::family(const std::string& name, const char* type, const char* help) {
    out_ << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

void exposition::sample(const std::string& name, double value, const std::string& labels) {
    out_ << name << (labels.empty() ? "" : "{" + labels + "}") << ' ' << number(value) << '\n';
}

void exposition::gauge(const std::string& name, const char* help, double value) {
    family(name, "gauge", help);
    sample(name, value);
}

} // namespace qorlum::cli
