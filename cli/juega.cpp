#include <cstdio>
#include <cstdlib>

#include "bancos.h"
#include "console/console.h"
#include "console/terminal_device.h"
#include "modos.h"
#include "trivel1.h"

namespace cli {

int juega(const Ordenes& ordenes) {
    // A bad bank, or a store that cannot be opened, is refused before the terminal is touched; the pupil is
    // recorded only once it is theirs.
    const std::optional<BancoElegido> elegido = banco_elegido(ordenes);
    if (!elegido || !abre_la_grabacion(ordenes)) return 1;
    auto terminal = console::TerminalDevice::open(aspecto_terminal);
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 × 25 caracteres; "
            "la entrada y la salida estándar deben ser un terminal.\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    empieza_a_grabar(ordenes, elegido->procedencia);
    std::exit(pregunta(elegido->banco, ordenes));
}

}  // namespace cli
