/*
 * Turns the classroom's command-line values into the settings the server runs with, then starts
 * it. Each option reader checks one text and either stores the result in the shared orders and
 * returns an empty string, or returns the message to show and leaves the orders as they were. A
 * single table drives the named limits, so parsing, ranges, error messages and help agree. The
 * launch function copies the finished orders, adds the question bank and the place for results,
 * and hands them to the server, so the readers have to run before it.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "bancos.h"
#include "modos.h"
#include "resultados/bank_digest.h"
#include "resultados/open.h"
#include "resultados/question_summary.h"
#include "resultados/recorder.h"
#include "sistema/numbers.h"

// The classroom: the server, with the address, the port and the size the options gave.
namespace cli {

namespace {

// A decimal comma, as Spanish writes it, or a point, as a computer does: "0,5" and "0.5" alike.
template <typename Numero>
bool lee_numero(std::string_view texto, Numero menor, Numero mayor, Numero& numero) {
    // A copy, because the comma is replaced in place. Whole-number types keep theirs, so "1,5"
    // stops the parse at the comma and is refused.
    std::string cifras(texto);
    if constexpr (std::is_floating_point_v<Numero>) std::replace(cifras.begin(), cifras.end(), ',', '.');
    const char* fin = cifras.data() + cifras.size();
    const auto [parada, error] = std::from_chars(cifras.data(), fin, numero);
    // The parse must reach the end of the text, so "80x" and an empty text fail. Both bounds are
    // inclusive. A number out of range has already been written to `numero`, which is why callers
    // pass a local and store it only on success.
    return error == std::errc{} && parada == fin && numero >= menor && numero <= mayor;
}

// The classroom's limits that --limite sets, by name.
struct Limite {
    const char* nombre;
    const char* unidad;
    // Inclusive bounds in the unit the command line uses, so seconds for times even though the
    // field holds milliseconds.
    double menor;
    double mayor;
    // The type of the member pointer decides how a value is parsed, stored and shown. A field of a
    // fourth type needs an alternative here and a look at both visitors and at the whole-number
    // test in `lee_limite`.
    std::variant<double aula::Limits::*, int aula::Limits::*, aula::milliseconds aula::Limits::*>
        campo;  // tiempos en segundos
};

// Help and error messages list the names in this order. Bounds of an `int` field should be whole,
// since they are cast to `long` before the check.
const Limite limites[] = {
    {"inactividad", "segundos sin ninguna tecla", 1, 86400, &aula::Limits::idle_limit},
    {"vuelta", "segundos que espera a una página que se ha ido", 1, 3600, &aula::Limits::away_limit},
    {"teclas", "por segundo", 0.01, 1000, &aula::Limits::keys_per_second},
    {"rafaga", "teclas seguidas", 1, 1000, &aula::Limits::key_burst},
    {"sesiones", "nuevas por segundo en total", 0.01, 1000, &aula::Limits::sessions_per_second},
    {"sesiones-por-equipo", "nuevas por segundo desde un equipo", 0.01, 1000,
     &aula::Limits::address_sessions_per_second},
    {"espera", "segundos que una conexión espera sin ser sesión", 1, 3600, &aula::Limits::waiting_limit},
    {"conexiones", "en espera, además de las del aula", 1, aula::max_sessions_limit,
     &aula::Limits::waiting_connections},
    {"conexiones-por-equipo", "en espera, además de las de sus alumnos", 1, aula::max_sessions_limit,
     &aula::Limits::waiting_per_address},
    {"fragmentos", "de un mensaje de la página", 1, 1000, &aula::Limits::fragments_per_message},
    {"mensaje", "segundos que puede tardar un mensaje de la página", 1, 3600, &aula::Limits::message_time},
    {"tramas", "por segundo desde una página", 10, 100000, &aula::Limits::frames_per_second},
    {"hilos", "que atienden a los alumnos, o 0 para uno por cada dos núcleos y no más de 4", 0, 64,
     &aula::Limits::io_threads},
};

// A limit's value in the unit the command line gives it in.
double valor_de(const aula::Limits& limits, const Limite& limite) {
    return std::visit(
        [&](auto campo) {
            // `dato` is a const reference, so the type test below has to strip both to recognise
            // milliseconds; 1500 ms then comes out as 1.5.
            const auto& dato = limits.*campo;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(dato)>, aula::milliseconds>)
                return static_cast<double>(dato.count()) / 1000;
            else
                return static_cast<double>(dato);
        },
        limite.campo);
}

bool direccion_numerica(const std::string& direccion) {
    // Sixteen bytes hold an IPv6 address, the longer of the two kinds. Only the verdict is used,
    // and `inet_pton` looks up no names, so "localhost" is refused.
    unsigned char bytes[16];
    return inet_pton(AF_INET, direccion.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, direccion.c_str(), bytes) == 1;
}

// A number of pupils, into the limit the option names.
std::string lee_alumnos(const char* valor, const char* opcion, int& limite) {
    // Read as `long`, like both bounds, because the template deduces one type from all three. The
    // range check comes before the narrowing to `int`.
    long numero = 0;
    if (!lee_numero(std::string_view(valor), 1L, long{aula::max_sessions_limit}, numero))
        return std::string(opcion) + " debe ser un número de alumnos de 1 a " +
               sistema::grouped(aula::max_sessions_limit);
    limite = static_cast<int>(numero);
    return {};
}

}  // namespace

std::string ayuda_de_limites() {
    std::string ayuda = "con --aula, cambia uno de sus límites:";
    // Defaults come from a freshly built `Limits`, so the help follows the struct. Comparing
    // addresses spots the first row, which takes a space instead of a comma.
    for (const Limite& l : limites)
        ayuda += std::string(&l == limites ? " " : ", ") + l.nombre + " (" + l.unidad + "; por omisión, " +
                 sistema::grouped(valor_de(aula::Limits{}, l)) + ")";
    return ayuda;
}

std::string lee_limite(Ordenes& ordenes, const char* valor) {
    const std::string_view texto = valor;
    // Without "=", `find` gives `npos` and the name is the whole text; the equal sizes below
    // detect that.
    const std::string_view nombre = texto.substr(0, texto.find('='));
    const auto limite = std::find_if(std::begin(limites), std::end(limites),
                                     [&](const Limite& l) { return nombre == l.nombre; });
    // This return must come before the lines below: `substr` past the end would throw, and
    // `limite` could not be dereferenced.
    if (nombre.size() == texto.size() || limite == std::end(limites)) {
        std::string nombres;
        for (const Limite& l : limites) nombres += std::string(nombres.empty() ? "" : ", ") + l.nombre;
        return "«--limite» lleva NOMBRE=VALOR, por ejemplo, «--limite inactividad=600»; los nombres son " +
               nombres;
    }
    const std::string_view cifra = texto.substr(nombre.size() + 1);
    // Only one of `cuenta` and `numero` gets filled, according to this flag, and the visitor
    // further down must read the same one. Whole-number limits refuse "2,5".
    const bool entero = std::holds_alternative<int aula::Limits::*>(limite->campo);
    double numero = 0;
    long cuenta = 0;
    if (entero
            ? !lee_numero(cifra, static_cast<long>(limite->menor), static_cast<long>(limite->mayor), cuenta)
            : !lee_numero(cifra, limite->menor, limite->mayor, numero))
        return "el límite «" + std::string(nombre) + "» (" + limite->unidad + ") debe ser un número de " +
               sistema::grouped(limite->menor) + " a " + sistema::grouped(limite->mayor) + ", no «" +
               std::string(cifra) + "»";
    // Seconds become milliseconds by rounding, so "1,5" stores 1500 and a product falling just
    // short of a whole number isn't cut down.
    std::visit(
        [&](auto campo) {
            auto& dato = ordenes.aula.limits.*campo;
            using Dato = std::remove_reference_t<decltype(dato)>;
            if constexpr (std::is_same_v<Dato, int>)
                dato = static_cast<int>(cuenta);
            else if constexpr (std::is_same_v<Dato, double>)
                dato = numero;
            else
                dato = aula::milliseconds(std::lround(numero * 1000));
        },
        limite->campo);
    return {};
}

std::string lee_direccion(Ordenes& ordenes, const char* valor) {
    const std::string_view texto = valor;
    std::string direccion = "127.0.0.1";
    std::string_view puerto = texto;
    // The last colon separates the port, since an IPv6 address has colons of its own. "8080" alone
    // keeps the loopback address; "[::1]:8080" gives "::1" and 8080, once the brackets that
    // `inet_pton` would reject are removed.
    if (const auto dos_puntos = texto.rfind(':'); dos_puntos != std::string_view::npos) {
        direccion = texto.substr(0, dos_puntos);
        puerto = texto.substr(dos_puntos + 1);
        if (direccion.size() >= 2 && direccion.front() == '[' && direccion.back() == ']')
            direccion = direccion.substr(1, direccion.size() - 2);
    }
    long numero = 0;
    if (!lee_numero(puerto, 0L, 65535L, numero))
        return "el puerto de «--aula» debe ser un número de 0 a " + sistema::grouped(65535) +
               " (por ejemplo, «--aula 8080» o «--aula 0.0.0.0:8080»)";
    if (!direccion_numerica(direccion))
        return "la dirección de «--aula» debe ser una dirección IP numérica de esta máquina, como 0.0.0.0 o "
               "192.168.1.10 (no «" +
               direccion + "»)";
    // Stored only after both checks, so a refusal never leaves a new address with an old port.
    ordenes.aula.address = direccion;
    ordenes.aula.port = static_cast<unsigned short>(numero);
    return {};
}

std::string lee_maximo(Ordenes& ordenes, const char* valor) {
    return lee_alumnos(valor, "«--maximo»", ordenes.aula.limits.max_sessions);
}

std::string lee_por_equipo(Ordenes& ordenes, const char* valor) {
    return lee_alumnos(valor, "«--por-equipo»", ordenes.aula.limits.sessions_per_address);
}

std::string lee_proxy(Ordenes& ordenes, const char* valor) {
    if (!direccion_numerica(valor))
        return "«--proxy» lleva la dirección IP numérica del proxy, como 127.0.0.1 (no «" +
               std::string(valor) + "»)";
    // Appended, so repeating the option adds another proxy.
    ordenes.aula.proxies.emplace_back(valor);
    return {};
}

std::string lee_nombre(Ordenes& ordenes, const char* valor) {
    const std::string_view nombre = valor;
    // The empty test goes first because `front()` needs a character. `isalnum` takes the byte as
    // `unsigned char`, as a negative value would be undefined. A name with a port is refused for
    // its colon.
    const bool vale = !nombre.empty() && nombre.size() <= 253 && nombre.front() != '-' &&
                      nombre.front() != '.' && std::all_of(nombre.begin(), nombre.end(), [](unsigned char c) {
                          return std::isalnum(c) != 0 || c == '-' || c == '.';
                      });
    if (!vale)
        return "«--nombre» lleva un nombre de máquina, como aula.colegio.es: letras, cifras, «-» y «.» (no "
               "«" +
               std::string(nombre) + "»)";
    ordenes.aula.host_names.emplace_back(nombre);
    return {};
}

namespace {

// Each question's options in the file's order, under the texts the pupils' quizzes record, so that the
// teacher's summary lists them as the teacher wrote them, however each pupil's were shuffled.
resultados::OptionOrder orden_del_fichero(const gift::Bank& banco) {
    resultados::OptionOrder orden;
    for (const gift::Category& categoria : banco.categories)
        for (const gift::Topic& tema : categoria.topics)
            for (const gift::Question& q : tema.questions) {
                // Built anew for each question, since `add` is given it by move.
                std::vector<std::string> opciones;
                for (const std::string& opcion : q.options)
                    opciones.push_back(resultados::screen_text(opcion.c_str()));
                orden.add(resultados::recorded_statement(q.line1.c_str(), q.line2.c_str()),
                          std::move(opciones));
            }
    return orden;
}

}  // namespace

int abre_el_aula(const Ordenes& ordenes) {
    // A copy, as the orders are const and the bank and results settings are filled in here.
    aula::Options servidor = ordenes.aula;
    if (ordenes.preguntas != nullptr) {
        std::optional<std::string> bytes = lee_fichero(ordenes.preguntas);
        // Unread bytes also give an empty reading, so the single test below covers both failures
        // and makes `*bytes` valid afterwards.
        const std::optional<gift::Reading> lectura =
            bytes ? lee_banco(ordenes.preguntas, *bytes, ordenes.estricto, true) : std::nullopt;
        if (!lectura) return 1;
        std::printf("Preguntas de ");
        dice_lo_que_tiene(ordenes.preguntas, *lectura);
        std::fflush(stdout);  // before the server's own lines, which do not go through stdio
        // A bad bank is found here, before a class starts; the pupils then read the very bytes checked,
        // under the file's own name, and the class's record names those bytes.
        servidor.bank_played = resultados::bank_played(ordenes.preguntas, *bytes);
        servidor.option_order = orden_del_fichero(lectura->bank);
        // Moved only after the record of the bank has been taken from these bytes.
        servidor.bank = std::move(bytes);
        servidor.pupil.bank_name = ordenes.preguntas;
        servidor.pupil.per_topic = ordenes.por_tema;
    }
    servidor.pupil.shuffle = !ordenes.sin_barajar;
    // Checked after the bank, so a bad bank ends with 1 before this clash can end with 2.
    if (ordenes.sin_resultados && !ordenes.resultados.empty()) {
        std::fputs("trivelmandusa: «--sin-resultados» y «--resultados» no se pueden usar juntas\n", stderr);
        return 2;
    }
    if (!ordenes.sin_resultados)
        servidor.store = ordenes.resultados.empty() ? resultados::default_location() : ordenes.resultados;
    servidor.class_name = ordenes.clase;
    servidor.keep_days = ordenes.conservar;
    return aula::serve(servidor);
}

}  // namespace cli
