/*
 * Looks up the page's files by path, trying the HTML pages made whole on first use before the
 * files as built.
 */
#include "web/page_files.h"

#include <string>
#include <vector>

namespace web {
namespace {

// Each HTML page whole, made once: its text, and its entry pointing into that text.
struct WholePages {
    std::vector<std::string> texts;
    std::vector<PageFile> files;
};

const WholePages& whole_pages() {
    static const WholePages pages = [] {
        WholePages made;
        for (const PageFile& file : page_files())
            if (file.content_type.starts_with("text/html")) made.texts.push_back(whole_page(file.bytes));
        // Views are taken only once texts has stopped growing, since a reallocation would leave
        // them dangling; both loops filter alike, so next keeps step.
        std::size_t next = 0;
        for (const PageFile& file : page_files())
            if (file.content_type.starts_with("text/html"))
                made.files.push_back({file.path, file.content_type, made.texts[next++]});
        return made;
    }();
    return pages;
}

}  // namespace

// whole_page looks up links here, as find_page_file would re-enter the initialisation of pages.
const PageFile* find_built_file(std::string_view path) {
    for (const PageFile& file : page_files())
        if (file.path == path) return &file;
    return nullptr;
}

const PageFile* find_page_file(std::string_view path) {
    for (const PageFile& file : whole_pages().files)
        if (file.path == path) return &file;
    return find_built_file(path);
}

}  // namespace web
