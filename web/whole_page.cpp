#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "web/page_files.h"

namespace web {
namespace {

// An address of data: the file's bytes percent-encoded where a URL needs it (an SVG stays readable).
std::string data_address(const PageFile& file) {
    std::string address = "data:" + std::string(file.content_type) + ",";
    for (const char c : file.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 ||
            std::string_view("-._~ /:=;,'()!*").find(c) != std::string_view::npos) {
            address += c == ' ' ? std::string("%20") : std::string(1, c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            address += escaped;
        }
    }
    return address;
}

const PageFile* linked(const std::smatch& match) { return find_built_file("/" + match[1].str()); }

// Each match of pattern replaced by what make gives for the file it names; a tag naming no file of the
// page stays as it is.
template <typename Make>
std::string replace_links(const std::string& html, const std::regex& pattern, Make make) {
    std::string out;
    auto last = html.cbegin();
    for (std::sregex_iterator at(html.begin(), html.end(), pattern), end; at != end; ++at) {
        const PageFile* file = linked(*at);
        out.append(last, (*at)[0].first);
        out += file != nullptr ? make(*file) : at->str();
        last = (*at)[0].second;
    }
    out.append(last, html.cend());
    return out;
}

}  // namespace

std::string whole_page(std::string_view html) {
    static const std::regex stylesheet(R"re(<link rel="stylesheet" href="([^"/]+)">)re");
    static const std::regex icon(R"re(<link rel="icon" href="([^"/]+)" type="[^"]+">)re");
    static const std::regex script(R"re(<script src="([^"/]+)" defer></script>\n?)re");
    static const std::regex at_once(R"re(<script src="([^"/]+)"></script>)re");
    std::string page = replace_links(std::string(html), stylesheet, [](const PageFile& file) {
        return "<style>\n" + std::string(file.bytes) + "</style>";
    });
    page = replace_links(page, icon, [](const PageFile& file) {
        return "<link rel=\"icon\" href=\"" + data_address(file) + "\">";
    });
    page = replace_links(page, at_once, [](const PageFile& file) {
        return "<script>\n" + std::string(file.bytes) + "</script>";
    });
    // Deferred scripts run in their order once the document is parsed: inside it, at the end of its body.
    std::string scripts;
    page = replace_links(page, script, [&](const PageFile& file) {
        scripts += "<script>\n" + std::string(file.bytes) + "</script>\n";
        return std::string();
    });
    const std::size_t body_end = page.rfind("</body>");
    if (body_end != std::string::npos) page.insert(body_end, scripts);
    return page;
}

}  // namespace web
