// Kept apart: <term.h> defines a macro for every capability's name (columns, lines ...).
#include <term.h>
#include <unistd.h>

#include <cstdint>

#include "console/terminal_profile.h"

namespace console {

TerminfoCapabilities terminfo_capabilities(const char* term) {
    TerminfoCapabilities capabilities;
    if (term == nullptr || *term == '\0') return capabilities;
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) != 0) return capabilities;  // no entry: nothing claimed
    const auto has_string = [](const char* name) {
        const char* value = tigetstr(name);
        return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;  // -1: not a string
    };
    capabilities.repeat = has_string("rep");
    capabilities.erase_characters = has_string("ech");
    capabilities.background_colour_erase = tigetflag("bce") > 0;
    del_curterm(cur_term);
    return capabilities;
}

}  // namespace console
