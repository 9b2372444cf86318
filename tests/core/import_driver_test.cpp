// The one import driver: it claims the program's import only when nobody holds it, gives the
// claim back as it goes, and an import cut off by its end leaves no file of the import open.
#include "pack_support.h"

#include "import/import_driver.h"

#include <gtest/gtest.h>

namespace qorlum::test {
namespace {

TEST(import_driver, claims_only_a_free_import_and_gives_back_its_own) {
    temp_dir dir;
    pack_program prog{dir.path()};
    program& p = prog.p;
    {
        import_driver dialog(p, import_holder::load_dialog);
        EXPECT_EQ(p.import.holder, import_holder::load_dialog);
        {
            import_driver request(p, import_holder::request);
            EXPECT_EQ(p.import.holder, import_holder::load_dialog); // held already
        }
        EXPECT_EQ(p.import.holder, import_holder::load_dialog);
    }
    EXPECT_EQ(p.import.holder, import_holder::none);
}

TEST(import_driver, refused_at_the_start_when_no_pack_is_there) {
    temp_dir dir;
    pack_program prog{dir.path()};
    import_driver d(prog.p, import_holder::request);
    EXPECT_FALSE(d.begin());
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.error(), pack_error::not_found);
    EXPECT_FALSE(d.applied());
}

TEST(import_driver, an_import_cut_off_closes_its_files) {
    temp_dir dir;
    pack_program prog{dir.path()};
    program& p = prog.p;
    const auto speech = speech_samples();
    descriptor d;
    d.messages.emplace();
    d.messages->messages = {message(10, speech.size(), "Welcome")};
    const std::vector<pack_sound> sounds = {{10, speech}};
    write_file(dir.path() / "audpck.qor", *build_pack(d, sounds));
    {
        import_driver driver(p, import_holder::request);
        ASSERT_TRUE(driver.begin());
        ASSERT_TRUE(driver.step());
        EXPECT_TRUE(p.import.input.is_open());
    }
    EXPECT_FALSE(p.import.input.is_open());
    EXPECT_FALSE(p.import.output.is_open());
    EXPECT_EQ(p.import.holder, import_holder::none);
}

} // namespace
} // namespace qorlum::test
