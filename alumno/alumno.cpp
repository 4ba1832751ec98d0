#include <sys/socket.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "aula/event_message.h"
#include "aula/pupil_command.h"
#include "cli/bancos.h"
#include "console/console.h"
#include "console/page_device.h"
#include "resultados/recorder.h"
#include "src/observador.h"

// One pupil's quiz in the classroom, in the page at the other end of the socket the server gives it. The
// server starts one for every pupil, so this program links only what that takes: the quiz, the page's
// device, the bank reader and the event messages (no store, no server), and starts in little time.
namespace {

// Only a socket that keeps message boundaries is the classroom's.
bool socket_del_aula(int descriptor) {
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    return getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &tipo, &largo) == 0 && tipo == SOCK_SEQPACKET;
}

// What the server says on the command line; none when the program was not started by it.
std::optional<aula::PupilCommand> lee_ordenes(int argc, char** argv) {
    if (!socket_del_aula(aula::pupil_socket_descriptor)) return std::nullopt;
    std::optional<aula::PupilCommand> ordenes =
        aula::read_pupil_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (ordenes && ordenes->per_topic &&
        (*ordenes->per_topic < 1 || *ordenes->per_topic > max_preguntas_por_tema))
        return std::nullopt;
    return ordenes;
}

int juega_en_la_pagina(const aula::PupilCommand& ordenes) {
    cli::Banco banco;
    if (ordenes.bank) {
        const std::optional<std::string> bytes = cli::lee_fichero(ordenes.bank->c_str());
        // Quiet: the classroom showed the warnings when it opened.
        const std::string nombre = ordenes.bank_name.value_or(*ordenes.bank);
        std::optional<gift::Reading> lectura =
            bytes ? cli::lee_banco(nombre.c_str(), *bytes, false, false) : std::nullopt;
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
        const int estado =
            cli::pregunta(banco, ordenes.shuffle, ordenes.per_topic.value_or(preguntas_por_tema));
        pon_observador(nullptr);
        pagina.end(estado);
        return estado;
    } catch (const console::PageClosed&) {
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<aula::PupilCommand> ordenes = lee_ordenes(argc, argv);
    if (!ordenes) {
        std::fputs(
            "trivelmandusa-alumno: este programa no se usa directamente: es el ejercicio de cada alumno, "
            "que pone en marcha el aula («trivelmandusa --aula»).\n",
            stderr);
        return 2;
    }
    return juega_en_la_pagina(*ordenes);
}
