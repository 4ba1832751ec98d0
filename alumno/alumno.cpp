#include <getopt.h>
#include <sys/socket.h>

#include <cstdio>
#include <optional>

#include "aula/event_message.h"
#include "aula/pupil_process.h"
#include "cli/bancos.h"
#include "console/console.h"
#include "console/page_device.h"
#include "observador.h"
#include "resultados/recorder.h"

// One pupil's quiz in the classroom, in the page at the other end of the socket the server gives it. The
// server starts one for every pupil, so this program links only what that takes: the quiz, the page's
// device, the bank reader and the event messages (no store, no server), and starts in little time.
namespace {

struct Alumno {
    const char* banco =
        nullptr;  // the teacher's bank, the copy the server hands over; none: the program's own
    const char* nombre_del_banco = nullptr;  // the bank's own file name
    bool barajar = true;
    int por_tema = preguntas_por_tema;
};

// Only a socket that keeps message boundaries is the classroom's.
bool socket_del_aula(int descriptor) {
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    return getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &tipo, &largo) == 0 && tipo == SOCK_SEQPACKET;
}

// What the server says on the command line; none when the program was not started by it.
std::optional<Alumno> lee_ordenes(int argc, char** argv) {
    enum { preguntas = 256, nombre_del_banco, sin_barajar, por_tema };
    static const option largas[] = {{"preguntas", required_argument, nullptr, preguntas},
                                    {"nombre-del-banco", required_argument, nullptr, nombre_del_banco},
                                    {"sin-barajar", no_argument, nullptr, sin_barajar},
                                    {"por-tema", required_argument, nullptr, por_tema},
                                    {}};
    opterr = 0;
    Alumno alumno;
    for (int devuelta; (devuelta = getopt_long(argc, argv, "", largas, nullptr)) != -1;) {
        if (devuelta == preguntas)
            alumno.banco = optarg;
        else if (devuelta == nombre_del_banco)
            alumno.nombre_del_banco = optarg;
        else if (devuelta == sin_barajar)
            alumno.barajar = false;
        else if (const auto n = devuelta == por_tema ? cli::por_tema_de(optarg) : std::nullopt)
            alumno.por_tema = *n;
        else
            return std::nullopt;
    }
    if (optind != argc || !socket_del_aula(aula::pupil_socket_descriptor)) return std::nullopt;
    if (alumno.nombre_del_banco == nullptr) alumno.nombre_del_banco = alumno.banco;
    return alumno;
}

int juega_en_la_pagina(const Alumno& alumno) {
    cli::Banco banco;
    if (alumno.banco != nullptr) {
        const std::optional<std::string> bytes = cli::lee_fichero(alumno.banco);
        // Quiet: the classroom showed the warnings when it opened.
        std::optional<gift::Reading> lectura =
            bytes ? cli::lee_banco(alumno.nombre_del_banco, *bytes, false, false) : std::nullopt;
        if (!lectura) return 1;
        banco = std::move(lectura->bank);
    }
    try {
        console::PageDevice pagina(aula::pupil_socket_descriptor);
        console::attach(pagina);
        // What the pupil does goes to the server, which knows whose it is: no name or class here. One
        // message a packet, on the same thread as the page's, so a send is one whole event.
        resultados::Recorder apuntador({}, {}, [](resultados::Event evento) {
            if (const auto mensaje = aula::event_message(evento))
                ::send(aula::pupil_socket_descriptor, mensaje->data(), mensaje->size(), MSG_NOSIGNAL);
        });
        pon_observador(&apuntador);
        const int estado = cli::pregunta(banco, alumno.barajar, alumno.por_tema);
        pon_observador(nullptr);
        pagina.end(estado);
        return estado;
    } catch (const console::PageClosed&) {
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Alumno> alumno = lee_ordenes(argc, argv);
    if (!alumno) {
        std::fputs(
            "trivelmandusa-alumno: este programa no se usa directamente: es el ejercicio de cada alumno, "
            "que pone en marcha el aula («trivelmandusa --aula»).\n",
            stderr);
        return 2;
    }
    return juega_en_la_pagina(*alumno);
}
