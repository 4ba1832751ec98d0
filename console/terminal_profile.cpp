#include "console/terminal_profile.h"

#include <cstdlib>
#include <string_view>

namespace console {

Environment current_environment() {
    Environment environment;
    environment.term = std::getenv("TERM");
    environment.colorterm = std::getenv("COLORTERM");
    environment.no_color = std::getenv("NO_COLOR");
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            environment.locale = value;
            break;
        }
    }
    environment.inside_gnu_screen = std::getenv("STY") != nullptr;
    return environment;
}

TerminalProfile profile_for(const Environment& environment) {
    const std::string_view term = environment.term != nullptr ? environment.term : "";
    const std::string_view colorterm = environment.colorterm != nullptr ? environment.colorterm : "";
    const bool linux_console = term == "linux";
    TerminalProfile profile;
    if (!linux_console && (colorterm == "truecolor" || colorterm == "24bit"))
        profile.colours = ColourMode::truecolor;
    if (linux_console) profile.cursor = CursorControl::linux_console;
    profile.background_colour_erase = !environment.inside_gnu_screen;
    return profile;
}

}  // namespace console
