/*
 * Finds a built-in page file by exact path; the first match wins.
 */
#include "web/page_files.h"

namespace web {

const PageFile* find_page_file(std::string_view path) {
    for (const PageFile& file : page_files())
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace web
