/*
 * Chooses the Spanish wording for an errno value in two steps: first the phrases that depend on
 * whether something was being read or written, then a general table for the rest. A value found in
 * neither still gives a message, with its number.
 */
#include "sistema/error_text.h"

#include <cerrno>

namespace sistema {

namespace {

// The wording that depends on what was being done; null where the general one says it.
const char* while_doing(int error, Doing doing) {
    const bool reading = doing == Doing::reading;
    const bool writing = doing == Doing::writing;
    switch (error) {
        case EACCES:
        case EPERM:
            // For any other action this gives null, and the general table answers "no hay
            // permiso".
            return reading   ? "no tiene permiso para leerlo"
                   : writing ? "no tiene permiso para escribir en él"
                             : nullptr;
        case ENOENT:
            // Writing can normally create a missing file, so what is missing is its folder; when
            // reading, the general "no existe" applies to the file itself.
            return writing ? "su carpeta no existe" : nullptr;
        case EBADF:
        case EPIPE:
            return writing ? "la salida estándar está cerrada" : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

std::string error_text(int error, Doing doing) {
    // This must come before the general table, which also lists EACCES, EPERM and ENOENT and would
    // hide the more precise phrase.
    if (const char* text = while_doing(error, doing)) return text;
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
        case EAGAIN:
            return "el sistema no admite más procesos ahora";
        case ENOSYS:
            return "el sistema no lo permite";
        case ENOENT:
            return "no existe";
        case EISDIR:
            return "es una carpeta, no un fichero";
        case ENOSPC:
            return "el disco está lleno";
        case EROFS:
            return "el disco es de solo lectura";
        default:
            return "error " + std::to_string(error) + " del sistema";
    }
}

}  // namespace sistema
