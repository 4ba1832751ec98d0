/*
 * Checks every bank named, carrying on after a bad one so that all get their report, and returns 1
 * if any failed or standard output could not be flushed.
 */
#include <cstdio>

#include "bancos.h"
#include "modos.h"

namespace cli {

int comprueba(const Ordenes& ordenes) {
    int estado = 0;
    for (const char* nombre : ordenes.a_comprobar) {
        const std::optional<std::string> bytes = lee_fichero(nombre);
        const std::optional<gift::Reading> lectura =
            bytes ? lee_banco(nombre, *bytes, ordenes.estricto, true) : std::nullopt;
        if (lectura)
            dice_lo_que_tiene(nombre, *lectura);
        else
            estado = 1;
    }
    return std::fflush(stdout) == 0 ? estado : 1;
}

}  // namespace cli
