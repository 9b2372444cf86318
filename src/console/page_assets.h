// The console's pages: the files of pages/ built into the program as they are (no file is read
// at run time, none fetched from elsewhere). Only these paths are ever served.
#pragma once

#include <span>
#include <string_view>

namespace qorlum::console {

struct page_asset {
    std::string_view path; // "/static/console.css"; the app's page is "/"
    std::string_view type; // its Content-Type
    std::string_view body;
    bool open; // served without a session (the login page and what it needs)
};

std::span<const page_asset> page_assets();
const page_asset* find_asset(std::string_view path);

} // namespace qorlum::console
