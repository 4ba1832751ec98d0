/*
 * Turns an errno value into a Spanish clause with no capital or full stop, to go inside a longer
 * sentence; a code without a case of its own still gives text, with its number in it.
 */
#include "aula/errors.h"

#include <cerrno>

namespace aula {

std::string system_error_text(int error) {
    switch (error) {
        case EADDRINUSE:
            return "ya hay otro programa en ese puerto";
        case EADDRNOTAVAIL:
            return "esa dirección no es de esta máquina";
        case EACCES:
        case EPERM:
            return "no hay permiso";
        case EAFNOSUPPORT:
            return "esta máquina no admite esa clase de dirección";
        case EMFILE:
            return "el programa ha abierto todos los ficheros que puede";
        case ENFILE:
            return "el sistema ha abierto todos los ficheros que puede";
        case ENOMEM:
        case ENOBUFS:
            return "no queda memoria";
        // Worded for a process that could not be started. On Linux EWOULDBLOCK has this same
        // value, so it cannot have a case of its own.
        case EAGAIN:
            return "el sistema no admite más procesos ahora";
        case ENOSYS:
            return "el sistema no lo permite";
        case ENOENT:
            return "no existe";
        default:
            return "error del sistema " + std::to_string(error);
    }
}

}  // namespace aula
