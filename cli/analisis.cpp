#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "analisis/analysis.h"
#include "modos.h"
#include "sistema/numbers.h"

// --analisis: each question's figures at a terminal (a teacher on SSH), within 80 columns, the questions
// to look at first on top.
namespace cli {

namespace {

constexpr std::size_t ancho = 80;
constexpr std::size_t ancho_pregunta = 28;
constexpr const char* sin_cifra = "—";

// Columns in a terminal: one per character, not per UTF-8 byte.
std::size_t columnas(std::string_view texto) {
    std::size_t n = 0;
    for (const char c : texto) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// At most `cabe` columns, ended by "…" when cut; a line break of the statement is a space.
std::string recorta(std::string_view texto, std::size_t cabe) {
    const bool cortado = columnas(texto) > cabe;
    std::string linea;
    std::size_t usadas = 0;
    for (const char c : texto) {
        const bool empieza = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (empieza && cortado && ++usadas == cabe) break;
        linea += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return cortado ? linea + "…" : linea;
}

// Right-aligned in `hasta` columns, as the figures are; `izquierda` aligns it left, as the statement is.
std::string rellena(std::string texto, std::size_t hasta, bool izquierda = false) {
    const std::size_t tiene = columnas(texto);
    if (hasta <= tiene) return texto;
    return izquierda ? texto + std::string(hasta - tiene, ' ') : std::string(hasta - tiene, ' ') + texto;
}

// "33,3 %": a decimal comma and a non-breaking space.
std::string por_ciento(std::optional<double> valor) {
    if (!valor) return sin_cifra;
    const long long decimas = std::llround(*valor * 10);
    const long long entero = (decimas < 0 ? -decimas : decimas) / 10;
    return std::string(decimas < 0 ? "-" : "") + sistema::grouped(entero) + "," +
           std::to_string((decimas < 0 ? -decimas : decimas) % 10) + "\u00A0%";
}

void imprime_clase(const resultados::ClassSummary& clase, const analisis::ClassFigures& c) {
    std::printf("Clase %lld, «%s»: %s %s, %s %s\n", static_cast<long long>(clase.id), clase.name.c_str(),
                sistema::grouped(c.pupils).c_str(), c.pupils == 1 ? "alumno" : "alumnos",
                sistema::grouped(c.questions).c_str(), c.questions == 1 ? "pregunta" : "preguntas");
    std::printf("%% de aciertos a la primera: media %s, mediana %s, desviación %s\n\n",
                por_ciento(c.mean).c_str(), por_ciento(c.median).c_str(), por_ciento(c.deviation).c_str());
}

// A question's row of figures, and under it what the teacher should read of it, cut at the screen's width.
void imprime_pregunta(const analisis::Question& q, const analisis::QuestionFigures& f) {
    std::printf("%s%s%s%s%s%s\n", rellena(recorta(q.text, ancho_pregunta), ancho_pregunta, true).c_str(),
                rellena(sistema::grouped(f.pupils), 8).c_str(), rellena(por_ciento(f.facility), 10).c_str(),
                rellena(por_ciento(f.deviation), 11).c_str(),
                rellena(por_ciento(f.discrimination), 9).c_str(),
                rellena(por_ciento(f.efficiency), 11).c_str());
    // What is said under it, each part when it fits whole: the topic is the first to give way.
    std::vector<std::string> partes;
    if (f.warning != analisis::Warning::none) partes.emplace_back(analisis::warning_text(f.warning));
    if (f.most_chosen_wrong >= 0) {
        const auto erronea = static_cast<std::size_t>(f.most_chosen_wrong);
        const int veces = f.first_choices[erronea];
        partes.push_back("Errónea más elegida: «" + q.options[erronea] + "» (" + sistema::grouped(veces) +
                         (veces == 1 ? " vez)" : " veces)"));
    }
    partes.push_back(q.category + " › " + q.topic);
    std::string nota = "  ";
    for (const std::string& parte : partes) {
        const std::string junta = nota.size() > 2 ? nota + " · " + parte : nota + parte;
        if (columnas(junta) > ancho && nota.size() > 2) break;
        nota = junta;
    }
    std::printf("%s\n", recorta(nota, ancho).c_str());
}

}  // namespace

int analiza(const Ordenes& ordenes) {
    return con_el_almacen([&] {
        const resultados::Report informe = informe_pedido(ordenes);
        const analisis::FirstSights vistas = analisis::first_sights(informe.questions);
        const analisis::Analysis analisis = analisis::analyse(vistas);
        imprime_clase(informe.class_info, analisis.class_figures);
        if (analisis.questions.empty()) {
            std::printf("La clase no ha visto ninguna pregunta todavía.\n");
        } else {
            std::printf("%-*s Alumnos Facilidad Desviación Discrim. Eficiencia\n",
                        static_cast<int>(ancho_pregunta + 1), "Pregunta");
            for (const analisis::QuestionFigures* f : analisis::by_concern(analisis))
                imprime_pregunta(vistas.questions[f->question], *f);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    });
}

}  // namespace cli
