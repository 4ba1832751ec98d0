#include "console/terminal_profile.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace console {
namespace {

// A locale name such as es_ES.UTF-8 or C.utf8 names its character set after the dot.
constexpr unsigned virtual_console_major = 4;  // shared with the serial lines, which start at minor 64
constexpr unsigned first_serial_minor = 64;

bool utf8_locale(const char* locale) {
    if (locale == nullptr) return false;
    std::string_view name = locale;
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string codeset;
    for (const char c : name.substr(dot + 1, name.find('@') - dot - 1)) {
        if (c != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return codeset == "utf8";
}

}  // namespace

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
    environment.inside_tmux = std::getenv("TMUX") != nullptr;
    environment.terminfo = terminfo_capabilities(environment.term);
    return environment;
}

TerminalProfile profile_for(const Environment& environment) {
    const std::string_view term = environment.term != nullptr ? environment.term : "";
    const std::string_view colorterm = environment.colorterm != nullptr ? environment.colorterm : "";
    const bool linux_console = term == "linux";
    TerminalProfile profile;
    if (!linux_console && (colorterm == "truecolor" || colorterm == "24bit"))
        profile.colours = ColourMode::truecolor;
    if (environment.no_color != nullptr && *environment.no_color != '\0') profile.colours = ColourMode::none;
    if (!utf8_locale(environment.locale)) profile.glyphs = GlyphSet::dec_graphics;
    if (linux_console) {
        profile.cursor = CursorControl::linux_console;
        profile.bright_is_bold = true;
    }
    profile.background_colour_erase = !environment.inside_gnu_screen;
    // Repeating is for a terminal that says it has all that the shortest frames take, whatever TERM a
    // multiplexer inside it claims (tmux repeats no box character). Which character a terminal repeats
    // after a switch of character set is not agreed on, so only in UTF-8.
    const TerminfoCapabilities& has = environment.terminfo;
    profile.repeat = has.repeat && has.erase_characters && has.background_colour_erase &&
                     profile.background_colour_erase && !environment.inside_tmux &&
                     profile.glyphs == GlyphSet::utf8;
    return profile;
}

InputEncoding input_encoding(const Environment& environment) {
    return utf8_locale(environment.locale) ? InputEncoding::utf8 : InputEncoding::latin1;
}

TerminalDeviceFacts device_facts(int descriptor) {
    TerminalDeviceFacts facts;
    char keyboard = 0;
    facts.console_ioctls = ioctl(descriptor, KDGKBTYPE, &keyboard) == 0;
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode)) {
        facts.character_device = true;
        facts.major = major(status.st_rdev);
        facts.minor = minor(status.st_rdev);
    }
    return facts;
}

bool at_virtual_console(const TerminalDeviceFacts& facts) {
    if (facts.console_ioctls) return true;
    return facts.character_device && facts.major == virtual_console_major && facts.minor < first_serial_minor;
}

}  // namespace console
