#include "console/terminal_profile.h"

namespace console {

// Built without the terminfo library: no terminal is known to have more than every terminal has.
TerminfoCapabilities terminfo_capabilities(const char*) { return {}; }

}  // namespace console
