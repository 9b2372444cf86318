// The console's password file: twelve characters at least (counted as characters, not bytes),
// an Argon2id hash that only the owner may read, and a check that takes the password and
// nothing else.
#include "password_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qorlum::console {
namespace {

TEST(password_file, refuses_fewer_than_twelve_characters) {
    EXPECT_TRUE(password_refusal("eleven chrs"));
    EXPECT_FALSE(password_refusal("twelve chars"));
    // Twelve bytes but six characters.
    EXPECT_TRUE(password_refusal("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
    EXPECT_FALSE(password_refusal("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9zzzzzz"));
    test::temp_dir dir;
    EXPECT_TRUE(store_password(dir.path(), "too short"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / password_file_name));
}

TEST(password_file, stores_an_owner_only_hash_that_checks_the_password) {
    test::temp_dir dir;
    const std::string password = "correct horse battery";
    ASSERT_FALSE(store_password(dir.path(), password));
    const auto file = dir.path() / password_file_name;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(password), std::string::npos);
    EXPECT_EQ(text.str().rfind("$argon2id$", 0), 0u);
    const auto hash = read_password_hash(dir.path());
    ASSERT_TRUE(hash);
    EXPECT_TRUE(password_matches(*hash, password));
    EXPECT_FALSE(password_matches(*hash, "correct horse batterY"));
    EXPECT_FALSE(password_matches(*hash, ""));
    // A new password replaces the old one whole.
    ASSERT_FALSE(store_password(dir.path(), "another long password"));
    const auto second = read_password_hash(dir.path());
    EXPECT_FALSE(password_matches(*second, password));
    EXPECT_TRUE(password_matches(*second, "another long password"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace qorlum::console
