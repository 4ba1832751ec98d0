/*
 * Turns the command line into a set of orders and runs the mode they choose, all driven by one
 * table of options. The table feeds getopt_long's lists, the value readers, the mode checks, the
 * messages and, through opciones(), --help. Parsing takes the options in the order written, then
 * the leftover names, then the checks between options, which need the final mode. The first
 * problem comes back as text and ends in exit status 2; with none, the chosen mode's row supplies
 * the function to run.
 */
#include "ordenes.h"

#include <fcntl.h>
#include <getopt.h>

#include <cerrno>
#include <cstdio>

#include "bancos.h"
#include "modos.h"

namespace cli {

namespace {

// An option without a value that turns a switch on.
template <bool Ordenes::*interruptor>
std::string enciende(Ordenes& o, const char*) {
    // The member pointer is a template argument, so each switch gets a plain function of its own
    // for the table. Like the other readers, it returns the problem as text, and an empty string
    // means success.
    o.*interruptor = true;
    return {};
}

std::string lee_por_tema(Ordenes& o, const char* valor) {
    const std::optional<int> n = por_tema_de(valor);
    if (!n)
        return "«--por-tema» lleva un número de 1 a " + std::to_string(max_preguntas_por_tema) + " (no «" +
               std::string(valor) + "»)";
    o.por_tema = *n;
    return {};
}

// Every option, in --help's order. A new option is a row here and a field of Ordenes; a new mode also has
// its run in a file of its own (modos.h).
const Opcion tabla[] = {
    {.larga = "preguntas",
     .corta = 'p',
     .valor = "FICHERO",
     .falta = "FICHERO",
     .con = jugar | abrir_aula,
     .lee = [](Ordenes& o, const char* fichero) -> std::string {
         if (o.preguntas != nullptr) return "«--preguntas» lleva un solo FICHERO";
         // This points at the argument itself, not at a copy, so the orders are good only while
         // argv is.
         o.preguntas = fichero;
         return {};
     },
     .ayuda = "hace las preguntas de FICHERO, un banco en formato GIFT"},
    {.larga = "estricto",
     .con = jugar | comprobar | abrir_aula,
     .lee = enciende<&Ordenes::estricto>,
     .ayuda = "hace de cada aviso sobre un banco un error: no deja fuera ninguna pregunta ni acorta ningún "
              "nombre"},
    {.larga = "sin-barajar",
     .con = jugar | abrir_aula,
     .lee = enciende<&Ordenes::sin_barajar>,
     .ayuda = "hace las preguntas de FICHERO en el orden del fichero, cada vez las siguientes, y sus "
              "respuestas también; sin esta opción, cada alumno las hace al azar, primero las que aún no "
              "le han salido, con las respuestas barajadas cada vez que sale la pregunta"},
    {.larga = "por-tema",
     .valor = "N",
     .con = jugar | comprobar | abrir_aula,
     .de_banco = true,
     .lee = lee_por_tema,
     .ayuda = "hace N preguntas de FICHERO cada vez que se elige un tema, de 1 a " +
              std::to_string(max_preguntas_por_tema) + " (por omisión, " +
              std::to_string(preguntas_por_tema) + "); con --comprobar, avisa de los temas que tienen menos"},
    {.larga = "raton",
     .con = jugar,
     .lee = enciende<&Ordenes::raton>,
     .ayuda = "en el terminal, un clic en una respuesta pone la barra en ella, y otro la da por respuesta; "
              "un clic en una categoría o en un tema hace lo que su número; sin esta opción, el ratón "
              "selecciona texto como siempre"},
    {.larga = "comprobar",
     .corta = 'c',
     .valor = "FICHERO",
     .varios = true,
     .falta = "FICHERO",
     .modo = comprobar,
     .lee = [](Ordenes& o, const char* fichero) -> std::string {
         // Runs for a value joined by "=" and again for each name left after the options:
         // "--comprobar=a.gift b.gift" lists two files.
         o.a_comprobar.push_back(fichero);
         return {};
     },
     .ejecuta = comprueba,
     .ayuda =
         "comprueba cada FICHERO sin abrir el terminal: dice lo que deja fuera, o cada error que "
         "encuentra, con su línea y columna, y termina con una tabla de las preguntas que se presentarán en "
         "cada tema"},
    {.larga = "exportar",
     .corta = 'e',
     .modo = exportar,
     .ejecuta = exporta,
     .ayuda = "escribe en la salida estándar las preguntas del programa en formato GIFT, para empezar un "
              "banco propio"},
    {.larga = "aula",
     .valor = "[DIRECCIÓN:]PUERTO",
     .modo = abrir_aula,
     .lee = lee_direccion,
     .ejecuta = abre_el_aula,
     .ayuda = "abre el aula: cada alumno hace su ejercicio en el navegador, en http://DIRECCIÓN:PUERTO/; "
              "con solo el PUERTO, escucha únicamente en esta máquina; con 0.0.0.0:PUERTO, en todas sus "
              "direcciones; "
              "con --preguntas, los alumnos hacen las preguntas de FICHERO"},
    {.larga = "maximo",
     .valor = "N",
     .con = abrir_aula,
     .lee = lee_maximo,
     .ayuda = "con --aula, admite a lo sumo N alumnos a la vez (por omisión, " +
              std::to_string(aula::Limits{}.max_sessions) + ")"},
    {.larga = "por-equipo",
     .valor = "N",
     .con = abrir_aula,
     .lee = lee_por_equipo,
     .ayuda = "con --aula, admite a lo sumo N alumnos a la vez desde un mismo equipo (por omisión, " +
              std::to_string(aula::Limits{}.sessions_per_address) + ")"},
    {.larga = "proxy",
     .valor = "DIRECCIÓN",
     .con = abrir_aula,
     .lee = lee_proxy,
     .ayuda = "con --aula, distingue a los alumnos que llegan por el proxy inverso de DIRECCIÓN por la "
              "cabecera X-Forwarded-For que él pone (la de nadie más se cree); se repite por cada proxy"},
    {.larga = "nombre",
     .valor = "NOMBRE",
     .falta = "NOMBRE",
     .con = abrir_aula,
     .lee = lee_nombre,
     .ayuda = "con --aula, sirve la página también bajo NOMBRE (además de las direcciones y el nombre de "
              "esta máquina), como el que le da un proxy; se repite por cada nombre"},
    {.larga = "limite",
     .valor = "NOMBRE=VALOR",
     .con = abrir_aula,
     .lee = lee_limite,
     .ayuda = ayuda_de_limites()},
    {.larga = "lista",
     .valor = "FICHERO",
     .falta = "FICHERO",
     .con = abrir_aula,
     .lee = [](Ordenes& o, const char* fichero) -> std::string {
         // Repeating the option replaces the file given before, unlike --preguntas, which refuses
         // a second one.
         o.aula.name_list = fichero;
         return {};
     },
     .ayuda =
         "con --aula, solo entran los alumnos cuyo nombre está en FICHERO (uno por línea, en UTF-8, o la "
         "lista de participantes en CSV que descarga Moodle; sin distinguir mayúsculas ni tildes), y la "
         "página se los ofrece mientras escriben"},
    {.larga = "clave-profesor",
     .valor = "FICHERO",
     .falta = "FICHERO",
     .con = abrir_aula,
     .lee = [](Ordenes& o, const char* fichero) -> std::string {
         o.aula.teacher_key_file = fichero;
         return {};
     },
     .ayuda = "con --aula, la clave del profesorado es la de FICHERO, que se crea con una clave nueva si no "
              "existe, en lugar de una distinta en cada clase"},
    {.larga = "sin-resultados",
     .con = abrir_aula,
     .lee = [](Ordenes& o, const char*) -> std::string {
         o.sin_resultados = true;
         return {};
     },
     .ayuda =
         "con --aula, no guarda los resultados de los alumnos (la página del profesorado los sigue mostrando "
         "mientras dura la clase)"},
    {.larga = "alumno",
     .valor = "NOMBRE",
     .falta = "NOMBRE",
     .con = jugar,
     .lee = lee_alumno,
     .ayuda = "guarda los resultados de este ejercicio a nombre de NOMBRE: de 1 a 30 caracteres, que son "
              "letras, cifras, espacios y los signos «.», «-» y «'»"},
    {.larga = "clase",
     .valor = "NOMBRE",
     .falta = "NOMBRE",
     .con = jugar | abrir_aula | informar | analizar | poner_notas | borrar_alumno,
     .graba = true,
     .lee = lee_clase,
     .ayuda =
         "con --alumno, la clase en que se guardan (por omisión, la fecha del día); con --aula, el "
         "nombre de la clase (por omisión, la fecha y la hora en que empieza); con --informe, "
         "--analisis, --notas o --borrar-alumno, la clase de la que se trata, por su número o su nombre"},
    {.larga = "resultados",
     .valor = "ALMACÉN",
     .falta = "ALMACÉN",
     .con = jugar | abrir_aula | informar | analizar | poner_notas | listar_clases | borrar_clase |
            borrar_alumno | copiar,
     .graba = true,
     .lee = lee_resultados,
     .ayuda = "guarda y lee los resultados en el almacén de resultados ALMACÉN: la ruta de un fichero "
              "SQLite (por omisión, resultados.sqlite en $XDG_DATA_HOME/trivelmandusa, o en "
              "~/.local/share/trivelmandusa) o la dirección postgresql://USUARIO@MÁQUINA/BASE de una base "
              "de datos PostgreSQL"},
    {.larga = "conservar",
     .valor = "DÍAS",
     .con = jugar | abrir_aula,
     .graba = true,
     .lee = lee_conservar,
     .ayuda = "con --alumno o --aula, borra antes las clases de hace más de DÍAS días (por omisión, " +
              std::to_string(Ordenes{}.conservar) + ")"},
    {.larga = "informe",
     .valor = "FICHERO",
     .falta = "FICHERO",
     .modo = informar,
     .lee = lee_informe,
     .ejecuta = informa,
     .ayuda = "escribe el informe de la última clase (o de la de --clase) en FICHERO, "
              "acabado en .csv o en .xlsx según el formato; con «-», CSV en la salida estándar"},
    {.larga = "analisis",
     .modo = analizar,
     .ejecuta = analiza,
     .ayuda = "escribe el análisis de cada pregunta de la última clase (o de la de --clase): facilidad, "
              "desviación, discriminación, eficiencia, la respuesta errónea más elegida y el aviso; primero "
              "las preguntas con aviso"},
    {.larga = "notas",
     .valor = "FICHERO",
     .falta = "FICHERO",
     .modo = poner_notas,
     .lee = lee_notas,
     .ejecuta = escribe_notas,
     .ayuda = "escribe en FICHERO (con «-», en la salida estándar) las notas de la última clase (o de la de "
              "--clase) en el CSV que importa el libro de calificaciones de Moodle: el identificador de cada "
              "alumno y su % de aciertos a la primera"},
    {.larga = "identificador",
     .valor = "correo|numero",
     .falta = "correo o numero",
     .con = poner_notas,
     .lee = lee_identificador,
     .ayuda = "con --notas, identifica a cada alumno por su dirección de correo (por omisión) o por su "
              "número de ID, como los da la lista de participantes de Moodle en --lista"},
    {.larga = "clases",
     .modo = listar_clases,
     .ejecuta = lista_clases,
     .ayuda = "lista las clases guardadas: su número, cuándo empezó, cuántos alumnos tiene, su nombre y su "
              "banco"},
    {.larga = "borrar-clase",
     .valor = "CLASE",
     .modo = borrar_clase,
     .lee = lee_clase_a_borrar,
     .ejecuta = borra_clase,
     .ayuda = "borra la clase CLASE (su número o su nombre) con todos sus resultados"},
    {.larga = "borrar-alumno",
     .valor = "NOMBRE",
     .falta = "NOMBRE",
     .modo = borrar_alumno,
     .lee = lee_alumno_a_borrar,
     .ejecuta = borra_alumno,
     .ayuda = "borra los resultados del alumno NOMBRE en todas las clases (o en la de --clase)"},
    {.larga = "si",
     .con = borrar_clase | borrar_alumno,
     .lee = enciende<&Ordenes::si>,
     .ayuda = "con --borrar-clase o --borrar-alumno, borra sin preguntar; sin esta opción, en un terminal, "
              "se dice antes lo que se va a borrar y se pregunta"},
    {.larga = "copia",
     .valor = "FICHERO",
     .falta = "FICHERO",
     .modo = copiar,
     .lee = [](Ordenes& o, const char* fichero) -> std::string {
         o.copia = fichero;
         return {};
     },
     .ejecuta = copia_el_almacen,
     .ayuda = "escribe en FICHERO, un fichero nuevo, una copia entera del almacén de resultados tal como "
              "está en ese momento, también durante una clase"},
    {.larga = "help",
     .corta = 'h',
     .modo = mostrar_ayuda,
     .termina = true,
     .ejecuta = muestra_ayuda,
     .ayuda = "muestra esta ayuda y termina"},
    {.larga = "version",
     .corta = 'V',
     .modo = mostrar_version,
     .termina = true,
     .ejecuta = muestra_version,
     .ayuda = "muestra la versión y termina"},
};

// getopt_long gives a long option's index past every character, a short option its letter.
constexpr int primera_larga = 256;

// Turns getopt_long's answer back into its row: 258 is tabla[2], --sin-barajar, while 'p' is found
// by its letter. The ':' and '?' of a failed parse match no row and give null, which lee_ordenes
// reports as an error.
const Opcion* fila(int devuelta) {
    if (devuelta >= primera_larga) return &tabla[devuelta - primera_larga];
    for (const Opcion& o : tabla)
        if (o.corta != 0 && o.corta == devuelta) return &o;
    return nullptr;
}

std::string entre_comillas(const Opcion& o) { return std::string("«--") + o.larga + "»"; }

// The names one after another, each after `antes`, the last one after `ultima` ("«a», «b» y «c»").
std::string enumera(const std::vector<std::string>& nombres, const char* antes, const char* ultima) {
    std::string texto;
    for (std::size_t i = 0; i < nombres.size(); ++i) {
        // With " o " as the last separator, three names give "a, b o c", two give "a o b", and one
        // stands alone.
        if (i > 0) texto += i + 1 == nombres.size() ? ultima : ", ";
        texto += antes + nombres[i];
    }
    return texto;
}

// The modes a person may choose, in the table's order: those among `dentro`, or those outside it.
std::vector<std::string> modos(unsigned dentro, bool incluidos) {
    std::vector<std::string> nombres;
    // Playing has no row with a mode, so it is not named: for jugar | comprobar | abrir_aula the
    // answer is «--comprobar» and «--aula». --help and --version are dropped through termina.
    for (const Opcion& o : tabla)
        if (o.modo != 0 && !o.termina && ((o.modo & dentro) != 0) == incluidos)
            nombres.push_back(entre_comillas(o));
    return nombres;
}

// --alumno has no mode of its own, so the function modos cannot list it. Adding it by hand lets
// the message for --conservar read «--alumno» o «--aula». Inside, modos is the parameter, not the
// function above.
std::vector<std::string> con_alumno(std::vector<std::string> modos) {
    modos.insert(modos.begin(), "«--alumno»");
    return modos;
}

// Said of the mode chosen, or of every mode it goes with when none was.
std::string fuera_de_su_modo(const Opcion& o, const Opcion* elegida) {
    // With no mode chosen the run would be a quiz, so the message names the modes that do fit:
    // --si alone is said to go with «--borrar-clase» o «--borrar-alumno».
    if (elegida == nullptr) return entre_comillas(o) + " va con " + enumera(modos(o.con, true), "", " o ");
    return entre_comillas(o) + " no se puede usar con " + entre_comillas(*elegida);
}

std::string mal_escrita(int opcion, const std::string& escrita) {
    if (opcion == ':') {
        // optopt holds a short option's letter or a long option's number, the same values that
        // fila understands.
        const Opcion* o = fila(optopt);
        return "a la opción «" + escrita + "» le falta su " + (o != nullptr ? o->falta : "valor");
    }
    // The letter comes from optopt because the word typed may group several, as in "-ex".
    if (!escrita.starts_with("--"))
        return "la opción «-" + std::string(1, static_cast<char>(optopt)) + "» no existe";
    // optopt tells two faults apart: "--raton=1" has a known name and leaves its number there,
    // while an unknown name leaves 0. Cutting at "=" quotes the name without the value.
    return "la opción «" + escrita.substr(0, escrita.find('=')) +
           (optopt != 0 ? "» no lleva argumento" : "» no existe");
}

struct Formas {
    std::vector<option> largas;
    std::string cortas = ":";  // a missing value reported as ':'
};

// An option whose values are the names after the options takes one after "=" too ("--comprobar=a.gift").
Formas formas() {
    Formas f;
    // i is the row's index, which fila recovers by subtracting primera_larga, so it advances even
    // for rows without a letter. The short list comes out as ":p:c::ehV": -p needs a value, -c may
    // have one joined to it, the rest take none.
    for (int i = 0; const Opcion& o : tabla) {
        // An optional value is read only when joined to its option, so "--comprobar a.gift" leaves
        // a.gift among the remaining names, with any further files.
        const int valor = o.valor == nullptr ? no_argument : o.varios ? optional_argument : required_argument;
        f.largas.push_back({o.larga, valor, nullptr, primera_larga + i++});
        if (o.corta == 0) continue;
        f.cortas += o.corta;
        if (o.valor != nullptr) f.cortas += o.varios ? "::" : ":";
    }
    // The all-zero row marks the end of the list, since getopt_long is not told its length.
    f.largas.push_back({});
    return f;
}

// getopt_long takes the word after an option for its value whatever it is: an option's name there means
// the value was forgotten ("--preguntas --estricto banco.gift").
bool es_una_opcion(std::string_view valor) {
    if (!valor.starts_with("--")) return false;
    // Keeps what lies between "--" and "=": in "--estricto=x" the "=" is at 10, so 8 characters
    // are taken from position 2. Without "=", npos - 2 is still far past the end and substr stops
    // there.
    valor = valor.substr(2, valor.find('=') - 2);
    for (const Opcion& o : tabla)
        if (valor == o.larga) return true;
    return false;
}

std::string le_falta(const Opcion& o, std::string_view escrita) {
    return "a la opción «" + std::string(escrita) + "» le falta su " + o.falta;
}

// Returns 2 so that a script can tell a badly written command from a run that failed with 1.
int mal_uso(const std::string& problema) {
    std::fprintf(stderr, "trivelmandusa: %s\nPruebe «trivelmandusa --help» para más información.\n",
                 problema.c_str());
    return 2;
}

}  // namespace

std::span<const Opcion> opciones() { return tabla; }

// Stops at the first fault, so the orders may be used only when problema is empty. Checks between
// options wait until both loops are done: --clase may be written before --informe or --alumno, and
// cannot be judged while reading.
Lectura lee_ordenes(int argc, char** argv) {
    static const Formas f = formas();
    opterr = 0;  // our own messages, in Spanish
    // getopt_long keeps its place in this global, so each call sets it back to the first argument.
    optind = 1;
    Lectura l;
    Ordenes& ordenes = l.ordenes;
    const Opcion* elegida = nullptr;
    std::vector<const Opcion*> dadas;
    std::size_t valores_de_la_elegida = 0;
    std::string escrita_la_elegida;
    for (int devuelta;
         (devuelta = getopt_long(argc, argv, f.cortas.c_str(), f.largas.data(), nullptr)) != -1;) {
        const Opcion* o = fila(devuelta);
        if (o == nullptr) return {.problema = mal_escrita(devuelta, argv[optind - 1])};
        // An option with varios is exempt because its value only comes joined to it: "--comprobar
        // --estricto a.gift" is two options and a name.
        if (optarg != nullptr && !o->varios && es_una_opcion(optarg))
            return {.problema = le_falta(*o, std::string("--") + o->larga)};
        // A switch is read with a null value, the others with optarg. A bare --comprobar is not
        // read here, as its names come in the next loop, and modes such as --exportar have no
        // reader.
        if (o->lee != nullptr && (optarg != nullptr || o->valor == nullptr))
            if (std::string problema = o->lee(ordenes, optarg); !problema.empty())
                return {.problema = std::move(problema)};
        if (o->modo != 0) {
            // --help and --version end the parse, so what follows them is not looked at, and the
            // fresh orders drop any settings before them. A fault earlier on the line has already
            // been returned.
            if (o->termina) return {.ordenes = {.modo = static_cast<Modo>(o->modo)}};
            // Repeating the same mode is accepted, so "--comprobar=a.gift --comprobar=b.gift"
            // checks both files.
            if (elegida != nullptr && elegida->modo != o->modo)
                return {.problema = entre_comillas(*elegida) + " y " + entre_comillas(*o) +
                                    " no se pueden usar juntas"};
            elegida = o;
            ordenes.modo = static_cast<Modo>(o->modo);
            valores_de_la_elegida += optarg != nullptr ? 1 : 0;
            // Kept as typed, "-c" or "--comprobar", for the message about a missing name.
            escrita_la_elegida = argv[optind - 1];
        }
        dadas.push_back(o);
    }
    // getopt_long has put the names that are no option's after all the options, and "--" before them.
    for (int i = optind; i < argc; ++i) {
        // Only a mode that takes several names can own these; in "--informe a.csv b.csv" the
        // second file is one too many.
        if (elegida == nullptr || !elegida->varios)
            return {.problema = std::string("sobra «") + argv[i] + "»"};
        // These names do not go through es_una_opcion, so after "--" a file called "--estricto" is
        // taken as a file.
        if (std::string problema = elegida->lee(ordenes, argv[i]); !problema.empty())
            return {.problema = std::move(problema)};
        ++valores_de_la_elegida;
    }
    if (elegida != nullptr && elegida->varios && valores_de_la_elegida == 0)
        return {.problema = le_falta(*elegida, escrita_la_elegida)};
    // Modes are bits, so one AND tells whether the option fits. The first misfit in the order
    // typed is the one reported.
    for (const Opcion* o : dadas)
        if ((o->con & ordenes.modo) == 0) return {.problema = fuera_de_su_modo(*o, elegida)};
    for (const Opcion* o : dadas) {
        // A quiz is recorded only under a pupil's name, so --clase, --resultados and --conservar
        // are refused here when --alumno is absent.
        if (o->graba && ordenes.modo == jugar && ordenes.alumno.empty())
            return {.problema = entre_comillas(*o) + " va con " +
                                enumera(con_alumno(modos(o->con, true)), "", " o ")};
        // pregunta does not use por_tema when there is no bank, so --por-tema has to come with
        // one; --comprobar brings its own files.
        if (o->de_banco && ordenes.modo != comprobar && ordenes.preguntas == nullptr)
            return {.problema = entre_comillas(*o) + " va con «--preguntas» o «--comprobar»"};
    }
    return l;
}

namespace {

// A standard stream closed when the program starts is opened on /dev/null the wrong way round, so that no
// file or connection the program opens takes its number (a report would be written into the store), and
// what is written to it fails as it would on a closed one.
void ocupa_las_cerradas() {
    // open returns the lowest free number, so going up from 0 makes each call land on the one just
    // found closed: if only 1 is closed, it gets 1. Another order could fill the wrong number.
    for (int numero = 0; numero <= 2; ++numero)
        if (fcntl(numero, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", (numero == 0 ? O_WRONLY : O_RDONLY));
}

}  // namespace

int ordenes(int argc, char** argv) {
    // Has to come before the mode opens its first file or connection.
    ocupa_las_cerradas();
    const Lectura l = lee_ordenes(argc, argv);
    if (!l.problema.empty()) return mal_uso(l.problema);
    // --help and --version are found here like other modes. jugar has no row, so leaving the loop
    // means the quiz; a new mode's row therefore needs ejecuta as well as modo.
    for (const Opcion& o : tabla)
        if (o.modo == l.ordenes.modo) return o.ejecuta(l.ordenes);
    return juega(l.ordenes);
}

}  // namespace cli
