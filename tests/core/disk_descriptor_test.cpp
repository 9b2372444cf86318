// Which descriptor files a disk import takes: 1 to 4095 bytes whose last byte is the checksum
// of the bytes before it.
#include "import/disk_descriptor.h"
#include "pack_support.h"

#include <gtest/gtest.h>

namespace qorlum::test {
namespace {

// A file of `size` bytes (a rising pattern) whose last byte is the checksum, or is not.
std::optional<bytes> descriptor_file(std::size_t size, bool checksum_holds) {
    if (size == 0) {
        return bytes{};
    }
    bytes b(size - 1);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(i * 7);
    }
    b.push_back(static_cast<std::uint8_t>(checksum(b) + (checksum_holds ? 0 : 1)));
    return b;
}

struct descriptor_case {
    const char* name;
    std::optional<std::size_t> size; // nothing: no file
    bool checksum_holds;
    bool valid;
};

const descriptor_case kCases[] = {
    {"missing", std::nullopt, true, false}, {"empty", 0, true, false},
    {"checksum_only", 1, true, true},       {"short", 60, true, true},
    {"wrong_checksum", 60, false, false},   {"longest", 4095, true, true},
    {"one_block", 4096, true, false},       {"longer", 9000, true, false},
};

class disk_descriptor : public ::testing::TestWithParam<descriptor_case> {};

TEST_P(disk_descriptor, is_taken_only_whole_and_checked) {
    const descriptor_case& c = GetParam();
    temp_dir dir;
    const auto file = dir.path() / "mes.dat";
    std::optional<bytes> content;
    if (c.size) {
        content = descriptor_file(*c.size, c.checksum_holds);
        write_file(file, *content);
    }
    import_run run;
    const auto part = read_disk_descriptor(run, file);
    ASSERT_EQ(part.has_value(), c.valid);
    if (c.valid) {
        EXPECT_TRUE(std::equal(part->begin(), part->end(), content->begin(), content->end() - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(cases, disk_descriptor, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
