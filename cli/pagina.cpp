#include <sys/socket.h>

#include <charconv>
#include <string_view>

#include "aula/event_message.h"
#include "bancos.h"
#include "console/console.h"
#include "console/page_device.h"
#include "modos.h"
#include "observador.h"
#include "resultados/recorder.h"

// A pupil of the classroom: the same quiz, in the page at the other end of the socket the server gave.
namespace cli {

std::string lee_socket_del_alumno(Ordenes& ordenes, const char* valor) {
    // Only a socket that keeps message boundaries will do.
    const std::string_view texto = valor;
    int descriptor = -1;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), descriptor);
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    if (error != std::errc{} || fin != texto.data() + texto.size() || descriptor < 3 ||
        getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &tipo, &largo) != 0 || tipo != SOCK_SEQPACKET)
        return "«--alumno-fd» es para el aula, que lo da a cada alumno";
    ordenes.socket_del_alumno = descriptor;
    return {};
}

int juega_en_la_pagina(const Ordenes& ordenes) {
    const std::optional<BancoElegido> elegido = banco_elegido(ordenes);
    if (!elegido) return 1;
    try {
        console::PageDevice pagina(ordenes.socket_del_alumno);
        console::attach(pagina);
        // What the pupil does goes to the server, which knows whose it is: no name or class here. One
        // message a packet, on the same thread as the page's, so a send is one whole event.
        resultados::Recorder apuntador({}, {},
                                       [socket = ordenes.socket_del_alumno](resultados::Event evento) {
                                           if (const auto mensaje = aula::event_message(evento))
                                               ::send(socket, mensaje->data(), mensaje->size(), MSG_NOSIGNAL);
                                       });
        pon_observador(&apuntador);
        const int estado = pregunta(elegido->banco, ordenes);
        pon_observador(nullptr);
        pagina.end(estado);
        return estado;
    } catch (const console::PageClosed&) {
        return 1;
    }
}

}  // namespace cli
