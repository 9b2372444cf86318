// Text as the programs write it into other formats: HTML and SVG (the special characters as
// entities, control characters as spaces), CSV fields (quoted when they must be), and numbers
// to one decimal.
#pragma once

#include <string>

namespace qorlum {

std::string markup_escaped(const std::string& text);
// The field as it goes into a comma-separated line: quoted, its quotes doubled, when it holds
// a comma, a quote or a line break.
std::string csv_field(const std::string& text);
// "12.5": to one decimal, rounded.
std::string one_decimal(double v);

} // namespace qorlum
