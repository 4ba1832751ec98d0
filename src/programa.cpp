#include <cstdio>
#include <cstdlib>

#include "banco_propio.h"
#include "console/page_device.h"
#include "console/terminal_device.h"
#include "ordenes.h"
#include "trivel1.h"

namespace {

int pregunta(const gift::Bank* banco) { return banco != nullptr ? trivel1(*banco) : trivel1(); }

// A pupil of the classroom: the same quiz, in the page at the other end of the socket.
int en_la_pagina(const gift::Bank* banco, int socket) {
    try {
        console::PageDevice pagina(socket);
        console::attach(pagina);
        const int estado = pregunta(banco);
        pagina.end(estado);
        return estado;
    } catch (const console::PageClosed&) {
        return 1;
    }
}

int juega(const gift::Bank* banco, int socket_del_alumno) {
    if (socket_del_alumno >= 0) return en_la_pagina(banco, socket_del_alumno);
    auto terminal = console::TerminalDevice::open(aspecto_terminal);
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 x 25; "
            "la entrada y la salida estándar deben ser un terminal.\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    std::exit(pregunta(banco));
}

}  // namespace

int main(int argc, char** argv) { return ordenes(argc, argv, juega); }
