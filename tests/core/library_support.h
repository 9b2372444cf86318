// Fixtures shared by the library tests: a temporary directory per test, whole-file helpers and
// records with distinct contents, so a test can fill a program and compare what comes back.
#pragma once

#include "temp_dir.h"

#include "library/records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qorlum {
struct program;
}

namespace qorlum::test {

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& file);

// Records whose every field depends on n, with negative values where a field is signed.
mes_blk sample_message(int n);
mus_blk sample_music(int n);

// Fills the tables with that many sample records (slots from `first_slot` on, or -1 when
// negative) and gives every state block non-default contents that depend on `seed`.
void fill_program(program& p, int messages, int background, int linked, int seed = 0,
                  int first_slot = -1);

} // namespace qorlum::test
