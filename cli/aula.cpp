#include <arpa/inet.h>

#include <charconv>
#include <cstdio>

#include "bancos.h"
#include "modos.h"

// The classroom: the server, with the address, the port and the size the options gave.
namespace cli {

namespace {

bool lee_numero(std::string_view texto, long menor, long mayor, long& numero) {
    const char* fin = texto.data() + texto.size();
    const auto [parada, error] = std::from_chars(texto.data(), fin, numero);
    return error == std::errc{} && parada == fin && numero >= menor && numero <= mayor;
}

// Grouped in threes from five digits on, as Spanish writes numbers: "10 000", but "8080".
std::string agrupado(long numero) {
    const std::string cifras = std::to_string(numero);
    if (cifras.size() < 5) return cifras;
    std::string agrupadas;
    for (std::size_t i = 0; i < cifras.size(); ++i) {
        if (i > 0 && (cifras.size() - i) % 3 == 0) agrupadas += ' ';
        agrupadas += cifras[i];
    }
    return agrupadas;
}

}  // namespace

std::string lee_direccion(Ordenes& ordenes, const char* valor) {
    const std::string_view texto = valor;
    std::string direccion = "127.0.0.1";
    std::string_view puerto = texto;
    if (const auto dos_puntos = texto.rfind(':'); dos_puntos != std::string_view::npos) {
        direccion = texto.substr(0, dos_puntos);
        puerto = texto.substr(dos_puntos + 1);
        if (direccion.size() >= 2 && direccion.front() == '[' && direccion.back() == ']')
            direccion = direccion.substr(1, direccion.size() - 2);
    }
    long numero = 0;
    if (!lee_numero(puerto, 0, 65535, numero))
        return "el puerto de «--aula» debe ser un número de 0 a " + agrupado(65535) +
               " (por ejemplo, «--aula 8080» o «--aula 0.0.0.0:8080»)";
    unsigned char bytes[16];
    if (inet_pton(AF_INET, direccion.c_str(), bytes) != 1 &&
        inet_pton(AF_INET6, direccion.c_str(), bytes) != 1)
        return "la dirección de «--aula» debe ser una dirección IP numérica de esta máquina, como 0.0.0.0 o "
               "192.168.1.10 (no «" +
               direccion + "»)";
    ordenes.aula.address = direccion;
    ordenes.aula.port = static_cast<unsigned short>(numero);
    return {};
}

std::string lee_maximo(Ordenes& ordenes, const char* valor) {
    long numero = 0;
    if (!lee_numero(valor, 1, aula::max_sessions_limit, numero))
        return "«--maximo» debe ser un número de alumnos de 1 a " + agrupado(aula::max_sessions_limit);
    ordenes.aula.max_sessions = static_cast<int>(numero);
    return {};
}

int abre_el_aula(const Ordenes& ordenes) {
    aula::Options servidor = ordenes.aula;
    if (ordenes.preguntas != nullptr) {
        std::optional<std::string> bytes = lee_fichero(ordenes.preguntas);
        const std::optional<gift::Reading> lectura =
            bytes ? lee_banco(ordenes.preguntas, *bytes, ordenes, true) : std::nullopt;
        if (!lectura) return 1;
        std::printf("Preguntas de ");
        dice_lo_que_tiene(ordenes.preguntas, *lectura);
        // A bad bank is found here, before a class starts; the pupils then read the very bytes checked,
        // under the file's own name.
        servidor.bank = std::move(bytes);
        servidor.pupil_options = {"--nombre-del-banco", ordenes.preguntas};
    }
    if (ordenes.sin_barajar) servidor.pupil_options.emplace_back("--sin-barajar");
    return aula::serve(servidor);
}

}  // namespace cli
