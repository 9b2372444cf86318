// libcurl opened at run time: a library that is missing, or that is not libcurl, is an error
// that says what to install; the machine's libcurl.so.4 gives a whole table, loaded once.
#include "fleet/curl_library.h"

#include "fleet/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qorlum::fleet {
namespace {

struct load_case {
    std::string name;
    const char* library;
    std::string error_part; // empty: loads
};

const load_case kLoads[] = {
    {"absent", "libqorlum-no-such-curl.so.4",
     "the network library libqorlum-no-such-curl.so.4 cannot be loaded (install libcurl4): "},
    {"absent_says_why", "libqorlum-no-such-curl.so.4", "cannot open shared object file"},
    // A real library without libcurl's functions: the first one it lacks is named.
    {"not_curl", "libc.so.6", "libc.so.6 cannot be loaded (install libcurl4): it has no curl_"},
    {"system_curl", "libcurl.so.4", ""},
};

class CurlLibraryLoad : public testing::TestWithParam<load_case> {};

TEST_P(CurlLibraryLoad, LoadsOrSaysWhatToInstall) {
    const load_case& c = GetParam();
    const result<curl_functions> r = load_curl_functions(c.library);
    if (!c.error_part.empty()) {
        const fleet_error* e = error_of(r);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->what.find(c.error_part), std::string::npos) << e->what;
        return;
    }
    ASSERT_EQ(error_of(r), nullptr) << error_of(r)->what;
    const curl_functions& f = std::get<curl_functions>(r);
    EXPECT_TRUE(f.global_init && f.easy_init && f.easy_cleanup && f.easy_reset && f.easy_setopt &&
                f.easy_getinfo && f.easy_perform && f.easy_strerror && f.slist_append &&
                f.slist_free_all);
    EXPECT_STREQ(f.easy_strerror(CURLE_OK), "No error");
}

INSTANTIATE_TEST_SUITE_P(Libraries, CurlLibraryLoad, testing::ValuesIn(kLoads), test::case_name{});

TEST(CurlLibrary, TheProcessLoadsItOnceAndItWorks) {
    const result<const curl_functions*> first = curl_library();
    ASSERT_EQ(error_of(first), nullptr) << error_of(first)->what;
    const result<const curl_functions*> again = curl_library();
    ASSERT_EQ(error_of(again), nullptr);
    const curl_functions* f = std::get<const curl_functions*>(first);
    EXPECT_EQ(f, std::get<const curl_functions*>(again));

    // A handle takes options through the variadic pointer and gives them back the same way.
    CURL* curl = f->easy_init();
    ASSERT_NE(curl, nullptr);
    char mark[] = "this session";
    EXPECT_EQ(f->easy_setopt(curl, CURLOPT_PRIVATE, static_cast<void*>(mark)), CURLE_OK);
    char* back = nullptr;
    EXPECT_EQ(f->easy_getinfo(curl, CURLINFO_PRIVATE, &back), CURLE_OK);
    EXPECT_EQ(back, mark);
    curl_slist* headers = f->slist_append(nullptr, "Accept: application/json");
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(f->easy_setopt(curl, CURLOPT_HTTPHEADER, headers), CURLE_OK);
    f->easy_cleanup(curl);
    f->slist_free_all(headers);
}

} // namespace
} // namespace qorlum::fleet
