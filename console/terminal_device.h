#pragma once

#include <memory>

#include "console/device.h"

namespace console {

// The real terminal, taken over for full-screen use and given back exactly as it was on every way out.
class TerminalDevice : public Device {
public:
    // Takes over the terminal on standard input and output; nullptr when either is not a terminal,
    // in which case nothing has been touched.
    static std::unique_ptr<TerminalDevice> open();
};

}  // namespace console
