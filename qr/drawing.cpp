#include <string>

#include "qr/qr_code.h"

namespace qr {
namespace {

// Outside the code, the quiet zone and beyond, every module is light.
bool dark_at(const Code& code, int column, int row) {
    const int x = column - quiet_zone;
    const int y = row - quiet_zone;
    return x >= 0 && y >= 0 && x < code.size() && y < code.size() && code.dark(x, y);
}

}  // namespace

std::vector<std::string> terminal_lines(const Code& code, int columns) {
    const int width = code.size() + 2 * quiet_zone;
    if (width > columns) return {};
    std::vector<std::string> lines;
    // Bright white on black, whatever the terminal's own colours: a light quiet zone on a dark theme too.
    for (int row = 0; row < width; row += 2) {
        std::string line = "\x1b[97;40m";
        for (int column = 0; column < width; ++column) {
            const bool top = !dark_at(code, column, row);
            const bool bottom = row + 1 < width && !dark_at(code, column, row + 1);
            line += top ? (bottom ? "█" : "▀") : (bottom ? "▄" : " ");
        }
        lines.push_back(line + "\x1b[m");
    }
    return lines;
}

std::string svg(const Code& code) {
    const std::string side = std::to_string(code.size() + 2 * quiet_zone);
    std::string path;
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.dark(x, y))
                path +=
                    "M" + std::to_string(x + quiet_zone) + " " + std::to_string(y + quiet_zone) + "h1v1h-1z";
        }
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
           "\" shape-rendering=\"crispEdges\" role=\"img\"><rect width=\"" + side + "\" height=\"" + side +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}

}  // namespace qr
