#include "aula/download_name.h"

#include <ctime>

namespace aula {
namespace {

std::string local_day(resultados::UnixMillis moment) {
    const auto seconds = static_cast<std::time_t>(moment / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[16];
    return {text, std::strftime(text, sizeof text, "%Y-%m-%d", &parts)};
}

// Windows refuses these in a name, and every system the separators and control characters.
bool unfit(unsigned char c) {
    return c < 0x20 || c == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
}

// No name starts or ends with a space or a dot: some systems drop them, or hide the file.
std::string_view trimmed(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    return name;
}

// RFC 5987's attr-char: what goes unencoded in filename*.
bool plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string report_file_name(std::string_view class_name, resultados::UnixMillis started,
                             std::string_view extension) {
    std::string name;
    for (const char c : class_name) name += unfit(static_cast<unsigned char>(c)) ? '-' : c;
    name = std::string(trimmed(name));
    if (name.empty()) name = "clase";
    if (const std::string day = local_day(started); name.find(day) == std::string::npos) name += " – " + day;
    return name + "." + std::string(extension);
}

std::string attachment(std::string_view file_name) {
    std::string ascii;
    std::string encoded;
    for (std::size_t i = 0; i < file_name.size(); ++i) {
        const auto c = static_cast<unsigned char>(file_name[i]);
        // A character of several bytes is one «_» in the plain name.
        if (c >= 0x80) {
            if ((c & 0xC0) != 0x80) ascii += '_';
        } else {
            ascii += c == '"' || c == '\\' ? '_' : static_cast<char>(c);
        }
        if (plain(c)) {
            encoded += static_cast<char>(c);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            encoded += {'%', hex[c >> 4], hex[c & 0xF]};
        }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace aula
