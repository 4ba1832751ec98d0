#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analisis/analysis.h"
#include "modos.h"
#include "sistema/error_text.h"

// --notas: a class's grades as the CSV that Moodle's gradebook imports with its defaults (Calificaciones →
// Importar → Archivo CSV): UTF-8, commas, a header row, the pupil's identifier first and the grade second.
namespace cli {

namespace {

// The grade from 0 to 100 with one decimal and a point, whatever the locale.
std::string nota(double por_ciento) {
    char texto[16];
    const auto [fin, error] =
        std::to_chars(texto, texto + sizeof texto, por_ciento, std::chars_format::fixed, 1);
    return error == std::errc{} ? std::string(texto, fin) : "0.0";
}

// A field as a CSV reader takes it back: quoted when it holds a comma, a quote or a line break.
std::string campo(const std::string& texto) {
    if (texto.find_first_of(",\"\r\n") == std::string::npos) return texto;
    std::string entre = "\"";
    for (const char c : texto) entre += c == '"' ? std::string("\"\"") : std::string(1, c);
    return entre + "\"";
}

// A spreadsheet opening the file would take it for a formula. An apostrophe would keep it a text, but Moodle
// would then find nobody by it and refuse the whole file: such an identifier is left out instead.
bool parece_formula(const std::string& texto) {
    return !texto.empty() && std::strchr("=+-@\t\r", texto[0]) != nullptr;
}

struct Notas {
    std::string csv;
    std::vector<std::string> sin_identificador, con_formula, sin_preguntas;
    int escritas = 0;
};

Notas notas_de(const resultados::Report& informe, bool por_numero) {
    std::map<std::string, const resultados::PupilRow*> de;
    for (const resultados::PupilRow& p : informe.pupils) de[p.name] = &p;
    const analisis::FirstSights vistas = analisis::first_sights(informe.questions);
    const analisis::Analysis analisis = analisis::analyse(vistas);
    Notas notas;
    notas.csv = campo(por_numero ? "Número de ID" : "Dirección de correo") + "," +
                campo("TRIVELMANDUSA_1 " + informe.class_info.name) + "\n";
    std::map<std::string, bool> calificado;
    for (const analisis::PupilFigures& alumno : analisis.pupils) {
        const std::string& nombre = vistas.pupils[alumno.pupil];
        calificado[nombre] = true;
        const auto hallado = de.find(nombre);
        const std::string identificador = hallado == de.end() ? ""
                                          : por_numero        ? hallado->second->id_number
                                                              : hallado->second->email;
        if (identificador.empty()) {
            notas.sin_identificador.push_back(nombre);
        } else if (parece_formula(identificador)) {
            notas.con_formula.push_back(nombre);
        } else {
            notas.csv += campo(identificador) + "," + nota(alumno.share()) + "\n";
            ++notas.escritas;
        }
    }
    for (const resultados::PupilRow& p : informe.pupils)
        if (!calificado.contains(p.name)) notas.sin_preguntas.push_back(p.name);
    return notas;
}

std::string lista(const std::vector<std::string>& nombres) {
    std::string texto;
    for (const std::string& n : nombres) texto += (texto.empty() ? "«" : ", «") + n + "»";
    return texto;
}

void avisa(const std::vector<std::string>& nombres, const std::string& por_que) {
    if (!nombres.empty())
        std::fprintf(stderr, "trivelmandusa: %s, no van en las notas: %s\n", por_que.c_str(),
                     lista(nombres).c_str());
}

}  // namespace

std::string lee_notas(Ordenes& ordenes, const char* valor) {
    const std::size_t largo = std::strlen(valor);
    if (std::strcmp(valor, "-") != 0 && (largo < 4 || strcasecmp(valor + largo - 4, ".csv") != 0))
        return "«--notas» necesita un FICHERO acabado en .csv, o «-»";
    ordenes.notas = valor;
    return {};
}

std::string lee_identificador(Ordenes& ordenes, const char* valor) {
    if (std::strcmp(valor, "correo") == 0) {
        ordenes.por_numero = false;
    } else if (std::strcmp(valor, "numero") == 0 || std::strcmp(valor, "número") == 0) {
        ordenes.por_numero = true;
    } else {
        return "«--identificador» es «correo» o «numero»";
    }
    return {};
}

int escribe_notas(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        const resultados::Report informe = informe_pedido(ordenes);
        const Notas notas = notas_de(informe, ordenes.por_numero);
        const std::string identificador = ordenes.por_numero ? "número de ID" : "dirección de correo";
        if (notas.escritas == 0) {
            std::fprintf(
                stderr,
                "trivelmandusa: ningún alumno de la clase «%s» tiene %s: abra el aula con «--lista» y "
                "la lista de participantes que descarga Moodle (Participantes, «Descargar tabla de "
                "datos como» CSV) para que el aula la guarde junto a cada nombre\n",
                informe.class_info.name.c_str(), identificador.c_str());
            return 1;
        }
        avisa(notas.sin_identificador, "sin " + identificador);
        avisa(notas.con_formula, "con un identificador que una hoja de cálculo tomaría por una fórmula");
        avisa(notas.sin_preguntas, "sin ninguna pregunta vista");
        if (!escribe_en(ordenes.notas, notas.csv)) {
            const int error = errno;
            std::fprintf(stderr, "trivelmandusa: no se han podido escribir las notas en «%s»: %s\n",
                         ordenes.notas, sistema::error_text(error, sistema::Doing::writing).c_str());
            return 1;
        }
        return 0;
    });
}

}  // namespace cli
