#pragma once

#include <span>
#include <string_view>

namespace web {

// A file of the page, built into the program.
struct PageFile {
    std::string_view path;  // the path it is served at
    std::string_view content_type;
    std::string_view bytes;
};

std::span<const PageFile> page_files();
// The file served at that path (no query), or null.
const PageFile* find_page_file(std::string_view path);

}  // namespace web
