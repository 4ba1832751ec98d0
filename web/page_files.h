#pragma once

#include <span>
#include <string>
#include <string_view>

namespace web {

// A file of the page, built into the program.
struct PageFile {
    std::string_view path;  // the path it is served at
    std::string_view content_type;
    std::string_view bytes;
};

std::span<const PageFile> page_files();
// The file served at that path (no query), or null: a page whole (below), anything else as it is built.
const PageFile* find_page_file(std::string_view path);
// The file as it is built, a page without what it links to.
const PageFile* find_built_file(std::string_view path);
// A page (HTML) with its stylesheets, deferred scripts and icon inside it, so that one response loads it:
// a page never stands half loaded because one of several connections failed.
std::string whole_page(std::string_view html);

}  // namespace web
