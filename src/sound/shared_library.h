// A shared library opened at run time, its functions resolved into a table: what the sound
// back ends use so that a program maps a sound library only once it plays through it.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace qorlum {

// A table's slot: the symbol's name and where its address goes.
using library_slot = std::pair<const char*, void**>;

// Opens `soname` and fills every slot; false (the library closed again, `why` saying what was
// missing) when it cannot be opened or lacks one of them. A library that loads stays loaded.
bool load_library(const char* soname, std::initializer_list<library_slot> slots, std::string& why);

} // namespace qorlum
