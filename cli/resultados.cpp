/*
 * Turns the command line's store options into work on the results store. The lee_ functions check
 * a value and put it in Ordenes, giving back an empty string when it is good; the modes then open
 * the store at lugar(ordenes), do their job inside con_el_almacen and return the exit status.
 * Recording takes two calls in order: abre_la_grabacion opens the store and drops old classes,
 * leaving it in almacen_de_la_partida, and empieza_a_grabar moves it into a static Grabacion that
 * listens to the quiz and flushes when the process exits. The deletions say what will go, ask, and
 * only then delete.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "modos.h"
#include "resultados/open.h"
#include "resultados/pupil_name.h"
#include "resultados/recorder.h"
#include "resultados/report.h"
#include "resultados/writer.h"
#include "sistema/error_text.h"
#include "sistema/numbers.h"
#include "sistema/quoted.h"
#include "src/observador.h"

// The results: a terminal run recorded under a pupil's name, and the store's reports and deletions.
namespace cli {

namespace {

using resultados::Opening;
using resultados::StoreError;
using sistema::quoted;

constexpr int most_days = 9999;

std::string lugar(const Ordenes& ordenes) {
    return ordenes.resultados.empty() ? resultados::default_location() : ordenes.resultados;
}

// Today's local date, such as "2024-03-09". It names the class of a run recorded without --clase,
// so runs on one day share a class name. The ten characters and the terminator fit in the buffer.
std::string hoy() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Only 1 takes the singular: 0 gives "0 alumnos".
std::string cuenta(std::size_t n, const char* uno, const char* varios) {
    return sistema::grouped(n) + " " + (n == 1 ? uno : varios);
}

std::string filas(std::int64_t n) { return sistema::grouped(n) + (n == 1 ? " fila" : " filas"); }

// Always returns 1, so that a mode can report a problem and give its exit status in one return.
int falla(const std::string& problema) {
    std::fprintf(stderr, "trivelmandusa: %s\n", problema.c_str());
    return 1;
}

// The recording of a terminal run, made once the terminal is there. It lives until the process ends, however
// it ends (the terminal's own ways out end it with exit), and is the last thing to go: what is left is
// written after the terminal is given back, and a store that failed is told on its standard error.
class Grabacion {
  public:
    Grabacion(std::unique_ptr<resultados::Store> almacen, const Ordenes& ordenes,
              const resultados::ClassStarted& banco)
        : almacen_(std::move(almacen)),
          escritor_(*almacen_),
          oyente_(ordenes.clase.empty() ? hoy() : ordenes.clase, ordenes.alumno,
                  [this](resultados::Event e) { escritor_.add(std::move(e)); }) {
        // The bank is told before the observer is set, so the recorder has it before the quiz's
        // first event can arrive.
        oyente_.joined(banco);
        pon_observador(&oyente_);
    }
    ~Grabacion() {
        // Stop the events first: the quiz must not keep a pointer to oyente_, which is about to be
        // destroyed. Only then is the flush the last word on what was saved; if it fails, the
        // events still waiting are counted and the reason given.
        pon_observador(nullptr);
        if (escritor_.flush()) return;
        const resultados::WriterState estado = escritor_.state();
        std::fprintf(stderr, "trivelmandusa: no se han podido guardar %s: %s\n",
                     cuenta(estado.waiting, "suceso", "sucesos").c_str(), estado.problem.c_str());
    }
    // The recorder's callback holds this object's address, so a copy would send its events to the
    // wrong writer.
    Grabacion(const Grabacion&) = delete;
    Grabacion& operator=(const Grabacion&) = delete;

  private:
    // The order of these three matters. The writer is built on the store and the recorder calls
    // the writer, so they are constructed in this order and destroyed in reverse, the store last.
    std::unique_ptr<resultados::Store> almacen_;
    resultados::Writer escritor_;
    resultados::Recorder oyente_;
};

// The open store on its way from abre_la_grabacion to empieza_a_grabar. Null means that nothing is
// to be recorded, or that the recording already has it.
std::unique_ptr<resultados::Store> almacen_de_la_partida;

std::unique_ptr<resultados::Store> abre(const Ordenes& ordenes, Opening como) {
    return resultados::open_store(lugar(ordenes), como);
}

// The class asked for, by its name or its number.
resultados::ClassSummary clase_pedida(resultados::Store& almacen, const std::string& clase) {
    // The store does the matching. No match is a StoreError, so callers can use the result without
    // checking it, but must run inside something that catches the exception.
    std::optional<resultados::ClassSummary> hallada = almacen.find_class(clase);
    if (!hallada)
        throw StoreError("no hay ninguna clase «" + clase + "» en «" + almacen.where() +
                         "»; «trivelmandusa --clases» las lista");
    return *hallada;
}

std::string banco(const resultados::ClassSummary& clase) {
    if (clase.banks > 1) return "varios bancos";
    return clase.bank.empty() ? "las preguntas del programa" : clase.bank;
}

// Ignores case in nombre only: final has to be given in lower case. "Notas.XLSX" ends in ".xlsx",
// while "-" is too short to match.
bool acaba_en(std::string_view nombre, std::string_view final) {
    if (nombre.size() < final.size()) return false;
    const std::string_view cola = nombre.substr(nombre.size() - final.size());
    for (std::size_t i = 0; i < final.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(cola[i])) != final[i]) return false;
    return true;
}

// "Ana", "Ana y Luis", "Ana, Luis y Eva": at most `hasta` named, and how many more.
std::string enumera(const std::vector<std::string>& nombres, std::size_t hasta = 12) {
    std::string texto;
    // When the list is too long, one name fewer than the limit is shown, so the remainder is at
    // least two. With the limit of 12, 12 names are all written, and 13 give 11 names and "y 2
    // más". The limit must be at least 1, as the subtraction is unsigned.
    const std::size_t dichos = nombres.size() > hasta ? hasta - 1 : nombres.size();
    for (std::size_t i = 0; i < dichos; ++i)
        texto += (i == 0 ? "" : i + 1 == nombres.size() ? " y " : ", ") + nombres[i];
    if (dichos < nombres.size()) texto += " y " + std::to_string(nombres.size() - dichos) + " más";
    return texto;
}

// A class as a deletion names it: its number, name and date, its pupils, and what was kept of them.
std::string lo_que_tiene(resultados::Store& almacen, const resultados::ClassSummary& clase) {
    std::vector<std::string> nombres;
    for (const resultados::PupilRow& alumno : almacen.pupils(clase.id))
        nombres.push_back(quoted(alumno.name));
    // Answers are counted through the questions they belong to: two questions with 3 and 4 answers
    // make 7.
    std::size_t respuestas = 0;
    const std::vector<resultados::ShownQuestion> vistas = almacen.questions(clase.id);
    for (const resultados::ShownQuestion& vista : vistas) respuestas += vista.answers.size();
    std::string texto = "la clase " + std::to_string(clase.id) + ", «" + clase.name + "», del " +
                        resultados::local_time(clase.started) + ": " +
                        cuenta(nombres.size(), "alumno", "alumnos");
    if (!nombres.empty()) texto += " (" + enumera(nombres) + ")";
    return texto + ", " + cuenta(vistas.size(), "pregunta mostrada", "preguntas mostradas") + ", " +
           cuenta(respuestas, "respuesta", "respuestas") + " y " +
           cuenta(almacen.topics(clase.id).size(), "tema hecho", "temas hechos");
}

// The pupils a name finds, as the deletion finds them (without case or accents), each with its class.
std::vector<std::string> alumnos_llamados(resultados::Store& almacen, const std::string& nombre,
                                          std::optional<std::int64_t> en) {
    // Both sides are compared by key, not as typed. A pupil found in three classes gives three
    // entries; with `en` set, only that class is looked at.
    const std::string clave = resultados::name_key(nombre);
    std::vector<std::string> hallados;
    for (const resultados::ClassSummary& clase : almacen.classes()) {
        if (en && clase.id != *en) continue;
        for (const resultados::PupilRow& alumno : almacen.pupils(clase.id))
            if (resultados::name_key(alumno.name) == clave)
                hallados.push_back(quoted(alumno.name) + " en la clase " + std::to_string(clase.id) + ", " +
                                   quoted(clase.name) + ", del " + resultados::local_time(clase.started));
    }
    return hallados;
}

// At a terminal, the teacher says yes or no; a script (no terminal, or --si) goes ahead.
bool confirma(const Ordenes& ordenes) {
    // Without a terminal on standard input there is nobody to ask, so this counts as a yes.
    if (ordenes.si || isatty(STDIN_FILENO) == 0) return true;
    std::printf("¿Borrar? [s/N] ");
    std::fflush(stdout);
    char respuesta[64];
    // End of input is a no; the newline finishes the line the prompt left open.
    if (std::fgets(respuesta, sizeof respuesta, stdin) == nullptr) {
        std::printf("\n");
        return false;
    }
    // Only the first character counts: "s", "S" and "sí" are a yes, and an empty line is a no.
    return respuesta[0] == 's' || respuesta[0] == 'S';
}

// Declining is not an error: the status is 0 unless the message itself cannot be written.
int no_borra() {
    std::printf("No se ha borrado nada.\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// With no name, takes the last class that classes() lists, so the choice depends on the store's
// order. The empty check comes first because back() on an empty vector is undefined.
resultados::ClassSummary clase_pedida_o_ultima(resultados::Store& almacen, const std::string& clase) {
    if (!clase.empty()) return clase_pedida(almacen, clase);
    std::vector<resultados::ClassSummary> todas = almacen.classes();
    if (todas.empty()) throw StoreError(quoted(almacen.where()) + " no tiene ninguna clase todavía");
    return todas.back();
}

// Throws StoreError when the store or the class fails, so call it inside con_el_almacen. The store
// is closed on return.
resultados::Report informe_pedido(const Ordenes& ordenes) {
    auto almacen = abre(ordenes, Opening::reading);
    return resultados::read_report(*almacen, clase_pedida_o_ultima(*almacen, ordenes.clase));
}

bool escribe_en(const char* nombre, const std::string& bytes) {
    const bool salida = std::strcmp(nombre, "-") == 0;
    std::FILE* fichero = salida ? stdout : std::fopen(nombre, "wb");
    if (fichero == nullptr) return false;
    const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), fichero) == bytes.size();
    // Buffered bytes may fail only when flushed or closed, so that result counts too. It is
    // evaluated before `escrito` so that the file is closed even after a short write; standard
    // output is flushed but left open.
    return (salida ? std::fflush(fichero) == 0 : std::fclose(fichero) == 0) && escrito;
}

// Only StoreError becomes a message and status 1; any other exception goes on to the caller.
int con_el_almacen(const std::function<int()>& trabajo) {
    try {
        return trabajo();
    } catch (const StoreError& e) {
        return falla(e.what());
    }
}

std::string lee_alumno(Ordenes& ordenes, const char* valor) {
    const resultados::NameCheck nombre = resultados::check_pupil_name(valor);
    if (!nombre.ok) return "el nombre de «--alumno» no vale: " + sistema::after_colon(nombre.problem);
    ordenes.alumno = nombre.name;
    return {};
}

std::string lee_clase(Ordenes& ordenes, const char* valor) {
    const resultados::NameCheck nombre = resultados::check_class_name(valor);
    if (!nombre.ok) return "el nombre de «--clase» no vale: " + sistema::after_colon(nombre.problem);
    ordenes.clase = nombre.name;
    return {};
}

std::string lee_resultados(Ordenes& ordenes, const char* valor) {
    // An empty value is refused because an empty `resultados` already means the default store.
    if (valor[0] == '\0')
        return "«--resultados» necesita la ruta de un fichero SQLite o la dirección de una base de datos "
               "PostgreSQL";
    ordenes.resultados = valor;
    return {};
}

std::string lee_conservar(Ordenes& ordenes, const char* valor) {
    const char* fin = valor + std::strlen(valor);
    int dias = 0;
    const auto [parada, error] = std::from_chars(valor, fin, dias);
    // The whole text must be a number: "30" passes, while "30d" stops early, "+30" and "" do not
    // parse, and 0 and 10000 are out of range. Nothing is stored unless all the checks pass.
    if (error != std::errc{} || parada != fin || dias < 1 || dias > most_days)
        return "«--conservar» debe ser un número de días de 1 a " + std::to_string(most_days);
    ordenes.conservar = dias;
    return {};
}

std::string lee_informe(Ordenes& ordenes, const char* valor) {
    if (std::strcmp(valor, "-") != 0 && !acaba_en(valor, ".csv") && !acaba_en(valor, ".xlsx"))
        return "el informe se escribe en CSV o en XLSX: «--informe» necesita un FICHERO acabado en .csv o "
               ".xlsx, o "
               "«-»";
    // Keeps the pointer, not a copy, so the argument's text must outlive `ordenes`.
    ordenes.informe = valor;
    return {};
}

std::string lee_clase_a_borrar(Ordenes& ordenes, const char* valor) {
    const resultados::NameCheck nombre = resultados::check_class_name(valor);
    if (!nombre.ok) return "«--borrar-clase» necesita el número o el nombre de una clase";
    ordenes.a_borrar = nombre.name;
    return {};
}

std::string lee_alumno_a_borrar(Ordenes& ordenes, const char* valor) {
    const resultados::NameCheck nombre = resultados::check_pupil_name(valor);
    if (!nombre.ok) return "el nombre de «--borrar-alumno» no vale: " + sistema::after_colon(nombre.problem);
    ordenes.a_borrar = nombre.name;
    return {};
}

bool abre_la_grabacion(const Ordenes& ordenes) {
    // Without a pupil nothing is opened and the run goes ahead unrecorded. False means that the
    // store could not be opened, a failure already told.
    if (ordenes.alumno.empty()) return true;
    try {
        almacen_de_la_partida = abre(ordenes, Opening::create);
        std::fprintf(stderr, "trivelmandusa: los resultados se guardan en «%s»\n",
                     almacen_de_la_partida->where().c_str());
    } catch (const StoreError& e) {
        falla(e.what());
        return false;
    }
    // Said before the terminal is taken: the console would hide it.
    try {
        const std::string borradas = resultados::said_deleted(
            resultados::keep_only_days(*almacen_de_la_partida, ordenes.conservar), ordenes.conservar);
        if (!borradas.empty())
            std::fprintf(stderr, "trivelmandusa: %s\n", sistema::after_colon(borradas).c_str());
    } catch (const StoreError& e) {
        // Failing to delete old classes is reported but does not stop the run: the store is open
        // and can still record.
        falla(std::string("no se han podido borrar las clases antiguas: ") + e.what());
    }
    return true;
}

void empieza_a_grabar(const Ordenes& ordenes, const resultados::ClassStarted& banco) {
    if (almacen_de_la_partida == nullptr) return;
    // Being static, it is built on the first call that gets this far and destroyed at normal
    // process exit, including through exit(). The move leaves the global null, so a later call
    // returns above.
    static Grabacion grabacion(std::move(almacen_de_la_partida), ordenes, banco);
}

int informa(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        const resultados::Report informe = informe_pedido(ordenes);
        // The ending chooses the format; "-" has none, so standard output gets CSV.
        const std::string bytes = acaba_en(ordenes.informe, ".xlsx") ? resultados::xlsx_report(informe)
                                                                     : resultados::csv_report(informe);
        if (!escribe_en(ordenes.informe, bytes)) {
            // Saved at once, since building the message could change errno.
            const int error = errno;
            return falla(std::string("no se puede escribir el informe en «") + ordenes.informe +
                         "»: " + sistema::error_text(error, sistema::Doing::writing));
        }
        return 0;
    });
}

int lista_clases(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        auto almacen = abre(ordenes, Opening::reading);
        std::printf("Número  Empezó            Alumnos  Clase · Banco\n");
        for (const resultados::ClassSummary& c : almacen->classes()) {
            // The padding counts columns, not bytes: five digits with one non-breaking space are 7
            // bytes but 6 columns, so one space is added. The min keeps the unsigned subtraction
            // from wrapping on wider numbers.
            const std::string alumnos = sistema::grouped(c.pupils);
            // Right-aligned in the seven columns of its heading; a non-breaking space is two bytes, one
            // column.
            const std::size_t columnas =
                alumnos.size() - static_cast<std::size_t>(std::count(alumnos.begin(), alumnos.end(), '\xA0'));
            std::printf("%6lld  %s  %s%s  %s · %s\n", static_cast<long long>(c.id),
                        resultados::local_time(c.started).c_str(),
                        std::string(7 - std::min<std::size_t>(7, columnas), ' ').c_str(), alumnos.c_str(),
                        c.name.c_str(), banco(c).c_str());
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
}

int borra_clase(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        auto almacen = abre(ordenes, Opening::existing);
        const resultados::ClassSummary clase = clase_pedida(*almacen, ordenes.a_borrar);
        std::printf("Se va a borrar %s.\n", lo_que_tiene(*almacen, clase).c_str());
        if (!confirma(ordenes)) return no_borra();
        // Deletes by the id of the class just described, so what goes is what the teacher was
        // shown.
        const std::int64_t borradas = almacen->delete_class(clase.id);
        std::printf("Borrada la clase %lld («%s»): %s.\n", static_cast<long long>(clase.id),
                    clase.name.c_str(), filas(borradas).c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
}

int borra_alumno(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        auto almacen = abre(ordenes, Opening::existing);
        std::optional<std::int64_t> en;
        if (!ordenes.clase.empty()) en = clase_pedida(*almacen, ordenes.clase).id;
        const std::vector<std::string> hallados = alumnos_llamados(*almacen, ordenes.a_borrar, en);
        // With nobody found there is nothing to confirm. The deletion still runs, and its row
        // count, not this list, decides the final message.
        if (!hallados.empty()) {
            std::printf("Se van a borrar los resultados de %s.\n", enumera(hallados).c_str());
            if (!confirma(ordenes)) return no_borra();
        }
        const std::int64_t borradas = almacen->delete_pupil(ordenes.a_borrar, en);
        if (borradas == 0)
            std::printf("No hay resultados de «%s»: no se ha borrado nada.\n", ordenes.a_borrar.c_str());
        else
            std::printf("Borrados los resultados de «%s»: %s.\n", ordenes.a_borrar.c_str(),
                        filas(borradas).c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
}

int copia_el_almacen(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        auto almacen = abre(ordenes, Opening::reading);
        almacen->copy_to(ordenes.copia);
        // Reached only when copy_to returns normally; a StoreError from it skips this message and
        // ends with status 1.
        std::printf("Copiado entero el almacén «%s» en «%s».\n", almacen->where().c_str(), ordenes.copia);
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
}

}  // namespace cli
