#include <cstdio>
#include <cstdlib>

#include "bancos.h"
#include "console/console.h"
#include "console/terminal_device.h"
#include "modos.h"
#include "resultados/bank_digest.h"
#include "src/trivel1.h"

namespace cli {

namespace {

// The bank --preguntas names, or the program's own questions without it, with the name the results give
// it (the file's name and the SHA-256 of the very bytes read; empty for the program's own).
struct BancoElegido {
    Banco banco;
    resultados::ClassStarted procedencia;
};

// The bank chosen; none when that bank cannot be played.
std::optional<BancoElegido> banco_elegido(const Ordenes& ordenes) {
    if (ordenes.preguntas == nullptr) return BancoElegido{};
    const std::optional<std::string> bytes = lee_fichero(ordenes.preguntas);
    if (!bytes) return std::nullopt;
    std::optional<gift::Reading> lectura = lee_banco(ordenes.preguntas, *bytes, ordenes.estricto, true);
    if (!lectura) return std::nullopt;
    return BancoElegido{std::move(lectura->bank), resultados::bank_played(ordenes.preguntas, *bytes)};
}

}  // namespace

int juega(const Ordenes& ordenes) {
    // A bad bank, or a store that cannot be opened, is refused before the terminal is touched; the pupil is
    // recorded only once it is theirs.
    const std::optional<BancoElegido> elegido = banco_elegido(ordenes);
    if (!elegido || !abre_la_grabacion(ordenes)) return 1;
    console::ProgramLook aspecto = aspecto_terminal;
    aspecto.mouse_clicks = ordenes.raton;
    auto terminal = console::TerminalDevice::open(aspecto);
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 × 25 caracteres; "
            "la entrada y la salida estándar deben ser un terminal\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    empieza_a_grabar(ordenes, elegido->procedencia);
    std::exit(pregunta(elegido->banco, !ordenes.sin_barajar, ordenes.por_tema));
}

}  // namespace cli
