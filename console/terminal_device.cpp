#include "console/terminal_device.h"

namespace console {

std::unique_ptr<TerminalDevice> TerminalDevice::open() { return nullptr; }

}  // namespace console
