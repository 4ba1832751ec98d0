#include <cstdio>
#include <cstdlib>

#include "console/terminal_device.h"
#include "trivel1.h"

int main() {
    auto terminal = console::TerminalDevice::open(aspecto_terminal);
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 x 25; "
            "la entrada y la salida estándar deben ser un terminal.\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    std::exit(trivel1());
}
