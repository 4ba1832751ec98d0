/*
 * Turns the command line into one action and its exit status: help, version, checking banks,
 * exporting the built-in one, serving the classroom or playing. ordenes reads the options first,
 * then rejects combinations that do not fit, and opens a bank file only after that. A file goes
 * through lee_fichero for its bytes and lee_banco for its bank, and both report problems on
 * standard error and return an empty optional on failure. Checking, serving and playing share that
 * path, so they accept the same banks.
 */
#include "ordenes.h"

#include <getopt.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "aula/classroom.h"
#include "exporta.h"
#include "gift/reader.h"
#include "gift/writer.h"

namespace {

constexpr const char* ayuda =
    "Uso: trivelmandusa [OPCIÓN]...\n"
    "Ejercicios de cultura general para un alumno ante un terminal de texto de 80 x 25.\n"
    "Sin opciones, hace las preguntas que trae el programa.\n"
    "\n"
    "  -p, --preguntas=FICHERO    hace las preguntas de FICHERO, un banco en formato GIFT\n"
    "  -c, --comprobar=FICHERO... comprueba cada FICHERO sin abrir el terminal: dice lo que\n"
    "                             tiene o cada error que encuentra, con su línea y columna\n"
    "  -e, --exportar             escribe en la salida estándar las preguntas del programa en\n"
    "                             formato GIFT, para empezar un banco propio\n"
    "      --aula=[DIRECCIÓN:]PUERTO\n"
    "                             abre el aula: cada alumno hace su ejercicio en el navegador,\n"
    "                             en http://DIRECCIÓN:PUERTO/; con solo el PUERTO escucha en esta\n"
    "                             máquina, con 0.0.0.0:PUERTO en todas sus direcciones; con\n"
    "                             --preguntas, los alumnos hacen las preguntas de FICHERO\n"
    "      --maximo=N             con --aula, admite a lo sumo N alumnos a la vez (100 si no)\n"
    "      --limite=NOMBRE=VALOR  con --aula, cambia uno de sus límites (véase el manual)\n"
    "  -h, --help                 muestra esta ayuda y termina\n"
    "  -V, --version              muestra la versión y termina\n"
    "\n"
    "Estado de salida: 0 si todo va bien; 1 si un banco tiene errores, un fichero no se puede\n"
    "leer o no hay terminal; 2 si las opciones están mal escritas.\n"
    "\n"
    "El formato de los bancos se explica en «man trivelmandusa».\n";

// Returns the usage status, so a caller can report the problem and leave in one statement.
int mal_uso(const std::string& problema) {
    std::fprintf(stderr, "trivelmandusa: %s\nPruebe «trivelmandusa --help» para más información.\n",
                 problema.c_str());
    return 2;
}

std::string porque(int error) {
    switch (error) {
        case ENOENT:
            return "no existe";
        case EACCES:
            return "no tiene permiso para leerlo";
        case EISDIR:
            return "es una carpeta, no un fichero";
        default:
            return "no se puede leer (error " + std::to_string(error) + ")";
    }
}

// The bytes of a file, at most one past the reader's cap so that a larger file is seen as such.
std::optional<std::string> lee_fichero(const char* nombre) {
    std::FILE* fichero = std::fopen(nombre, "rb");
    if (fichero == nullptr) {
        std::fprintf(stderr, "%s: %s\n", nombre, porque(errno).c_str());
        return std::nullopt;
    }
    std::string bytes;
    char bloque[65536];
    std::size_t leidos;
    // The size is tested before each read, so the loop ends at most one block of 65536 bytes past
    // the cap, however large the file is.
    while (bytes.size() <= gift::max_file_bytes &&
           (leidos = std::fread(bloque, 1, sizeof bloque, fichero)) > 0)
        bytes.append(bloque, leidos);
    // A read of 0 means end of file or failure, and ferror tells which. errno is saved before
    // fclose, which may change it. A folder can be opened for reading on Linux and fails only
    // here, with EISDIR.
    const int error = std::ferror(fichero) ? errno : 0;
    std::fclose(fichero);
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", nombre, porque(error).c_str());
        return std::nullopt;
    }
    return bytes;
}

// Prints one line per diagnostic as file:line:column, such as "banco.gift:3:7: aviso: ...", where
// only warnings carry the "aviso: " mark. Without con_avisos the warnings are skipped, and so is
// the note that some were left out.
void informa(const char* nombre, const gift::Reading& lectura, bool con_avisos) {
    for (const gift::Diagnostic& d : lectura.diagnostics) {
        if (d.warning && !con_avisos) continue;
        std::fprintf(stderr, "%s:%d:%d: %s%s\n", nombre, d.line, d.column, d.warning ? "aviso: " : "",
                     d.message.c_str());
    }
    if (lectura.errors_left_out)
        std::fprintf(stderr, "%s: hay más errores que no se muestran: corrija estos y vuelva a comprobarlo\n",
                     nombre);
    if (lectura.warnings_left_out && con_avisos)
        std::fprintf(stderr, "%s: hay más avisos que no se muestran\n", nombre);
}

std::optional<gift::Bank> lee_banco(const char* nombre, const std::string& bytes, bool con_avisos) {
    gift::Reading lectura = gift::read_bank(bytes);
    // Warnings are shown when asked for, and also when the bank has errors, since they may help to
    // mend it. A bank with warnings alone therefore loads silently for play or the classroom.
    informa(nombre, lectura, con_avisos || !lectura.ok());
    if (!lectura.ok()) return std::nullopt;
    return std::move(lectura.bank);
}

// An unreadable file has already been reported by lee_fichero, so the empty result needs no
// further message.
std::optional<gift::Bank> lee_banco(const char* nombre, bool con_avisos) {
    const std::optional<std::string> bytes = lee_fichero(nombre);
    return bytes ? lee_banco(nombre, *bytes, con_avisos) : std::nullopt;
}

std::string cuenta(std::size_t n, const char* una, const char* varias) {
    return std::to_string(n) + " " + (n == 1 ? una : varias);
}

// A bad file sets the status to 1 but does not stop the loop, so one run reports on each file
// named, and a later good file does not clear the status.
int comprueba(const std::vector<const char*>& nombres) {
    int estado = 0;
    for (const char* nombre : nombres) {
        const std::optional<gift::Bank> banco = lee_banco(nombre, true);
        if (!banco) {
            estado = 1;
            continue;
        }
        std::size_t temas = 0, preguntas = 0;
        for (const gift::Category& categoria : banco->categories) {
            temas += categoria.topics.size();
            for (const gift::Topic& tema : categoria.topics) preguntas += tema.questions.size();
        }
        std::printf(
            "%s: %s, %s, %s\n", nombre, cuenta(banco->categories.size(), "categoría", "categorías").c_str(),
            cuenta(temas, "tema", "temas").c_str(), cuenta(preguntas, "pregunta", "preguntas").c_str());
    }
    // Output is buffered, so a failed write may only show when flushed; it then turns a good
    // result into 1.
    return std::fflush(stdout) == 0 ? estado : 1;
}

int exporta() {
    const std::string texto = gift::write_gift(banco_incorporado());
    if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size() || std::fflush(stdout) != 0) {
        std::fputs("trivelmandusa: no se pudo escribir en la salida estándar\n", stderr);
        return 1;
    }
    return 0;
}

// The socket the classroom server gave a pupil's process: only one that keeps message boundaries will do.
std::optional<int> socket_del_alumno(const std::string& valor) {
    int descriptor = -1;
    const auto [fin, error] = std::from_chars(valor.data(), valor.data() + valor.size(), descriptor);
    int tipo = 0;
    socklen_t largo = sizeof tipo;
    // The whole value must be a number: "5x" stops at the x and is refused, and an empty value
    // gives a conversion error. Descriptors 0 to 2 are the standard streams, so they are refused
    // too.
    if (error != std::errc{} || fin != valor.data() + valor.size() || descriptor < 3 ||
        getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &tipo, &largo) != 0 || tipo != SOCK_SEQPACKET)
        return std::nullopt;
    return descriptor;
}

}  // namespace

int ordenes(int argc, char** argv, Juego juega) {
    // Options with no short letter get values from 1000 up, clear of the character codes that the
    // others return.
    enum : int { aula = 1000, maximo, limite, alumno };
    static const option largas[] = {
        {"preguntas", required_argument, nullptr, 'p'},
        {"comprobar", required_argument, nullptr, 'c'},
        {"exportar", no_argument, nullptr, 'e'},
        {"aula", required_argument, nullptr, aula},
        {"maximo", required_argument, nullptr, maximo},
        {"limite", required_argument, nullptr, limite},
        {"alumno-fd", required_argument, nullptr, alumno},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own messages, in Spanish
    // getopt_long keeps its position in this global, so setting it lets ordenes start from the
    // first argument on each call.
    optind = 1;
    int accion = 0;
    const char* banco = nullptr;
    std::vector<const char*> a_comprobar;
    aula::Options servidor;
    const char* solo_con_aula = nullptr;  // an option given that only the classroom takes
    std::optional<int> pagina;
    // The leading colon in the short options makes a missing argument come back as ':' instead of
    // '?', which gives it a message of its own.
    for (int opcion; (opcion = getopt_long(argc, argv, ":p:c:ehV", largas, nullptr)) != -1;) {
        const std::string escrita = argv[optind - 1];
        switch (opcion) {
            case 'h':
                std::fputs(ayuda, stdout);
                return std::fflush(stdout) == 0 ? 0 : 1;
            case 'V':
                std::puts("trivelmandusa " TRIVEL_VERSION);
                return std::fflush(stdout) == 0 ? 0 : 1;
            case ':':
                return mal_uso("a la opción «" + escrita + "» le falta su " +
                               (optopt == 'p' || optopt == 'c' ? "FICHERO" : "valor"));
            case '?': {
                // For long options optopt tells two mistakes apart: "--exportar=x" leaves 'e'
                // there, so the option exists but takes no argument, while an unknown "--nada=x"
                // leaves 0. The text from '=' on is cut from the message.
                const std::string larga = escrita.substr(0, escrita.find('='));
                if (!escrita.starts_with("--"))
                    return mal_uso("la opción «-" + std::string(1, static_cast<char>(optopt)) +
                                   "» no existe");
                return mal_uso("la opción «" + larga +
                               (optopt != 0 ? "» no lleva argumento" : "» no existe"));
            }
            // Cases that end in continue only adjust an action and skip the check below the
            // switch; those that end in break are actions themselves.
            case 'p':
                if (banco != nullptr) return mal_uso("«--preguntas» lleva un solo FICHERO");
                banco = optarg;
                continue;
            case maximo:
                if (const std::string problema = aula::parse_max_sessions(optarg, servidor);
                    !problema.empty())
                    return mal_uso(problema);
                // Only noted here and checked after the loop, so that the option may come before
                // or after --aula.
                solo_con_aula = "«--maximo»";
                continue;
            case limite:
                if (const std::string problema = aula::parse_named_limit(optarg, servidor.limits);
                    !problema.empty())
                    return mal_uso(problema);
                solo_con_aula = "«--limite»";
                continue;
            case aula:
                if (const std::string problema = aula::parse_listen_address(optarg, servidor);
                    !problema.empty())
                    return mal_uso(problema);
                break;
            case alumno:
                pagina = socket_del_alumno(optarg);
                if (!pagina) return mal_uso("«--alumno-fd» es para el aula, que lo da a cada alumno");
                break;
            default:
                break;
        }
        // Repeating an action is allowed: "-c uno -c dos" collects both files, while "-c uno -e"
        // finds 'c' already set and stops.
        if (accion != 0 && accion != opcion)
            return mal_uso("«--comprobar», «--exportar» y «--aula» no se pueden usar juntas");
        accion = opcion;
        if (opcion == 'c') a_comprobar.push_back(optarg);
    }
    // getopt_long leaves the words that are not options from optind on. In "-c uno dos", uno
    // arrives as optarg and dos is picked up here.
    for (int i = optind; i < argc; ++i) {
        if (accion != 'c') return mal_uso(std::string("sobra «") + argv[i] + "»");
        a_comprobar.push_back(argv[i]);
    }
    if (solo_con_aula != nullptr && accion != aula)
        return mal_uso(std::string(solo_con_aula) + " va con «--aula»");
    if (banco != nullptr && accion != 0 && accion != aula && accion != alumno)
        return mal_uso("«--preguntas» no se puede usar con «--comprobar» ni con «--exportar»");
    switch (accion) {
        case 'c':
            return comprueba(a_comprobar);
        case 'e':
            return exporta();
        default:
            break;
    }
    std::optional<gift::Bank> leido;
    if (banco != nullptr) {
        std::optional<std::string> bytes = lee_fichero(banco);
        // The order matters: bytes is tested before it is dereferenced, and leido is filled within
        // the condition, so past this line it holds a bank.
        if (!bytes || !(leido = lee_banco(banco, *bytes, false))) return 1;
        // A bad bank is found here, before a class starts; the pupils then read the very bytes checked.
        if (accion == aula) servidor.bank = std::move(bytes);
    }
    if (accion == aula) return aula::serve(servidor);
    // A null bank stands for the built-in questions, and -1 for no pupil's socket. The pointer
    // refers to the local leido, so it is valid only until juega returns.
    return juega(leido ? &*leido : nullptr, pagina.value_or(-1));
}
