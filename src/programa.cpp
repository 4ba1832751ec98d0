#include <cstdio>
#include <cstdlib>

#include "banco_propio.h"
#include "console/terminal_device.h"
#include "ordenes.h"
#include "trivel1.h"

namespace {

int juega(const gift::Bank* banco) {
    auto terminal = console::TerminalDevice::open(aspecto_terminal);
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 x 25; "
            "la entrada y la salida estándar deben ser un terminal.\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    std::exit(banco != nullptr ? trivel1(*banco) : trivel1());
}

}  // namespace

int main(int argc, char** argv) { return ordenes(argc, argv, juega); }
