#include <algorithm>
#include <cstdio>
#include <string>

#include "bancos.h"
#include "gift/convert.h"
#include "modos.h"
#include "sistema/numbers.h"

namespace cli {

namespace {

// A name as the screen shows it, padded to a column of `ancho` characters.
std::string en_columna(const std::string& cp437, std::size_t ancho) {
    return gift::from_cp437(cp437) + std::string(ancho - std::min(ancho, cp437.size()), ' ');
}

// What will play, a topic a row under its category, with how many questions each; a topic with fewer than
// a run asks is warned about, since every run then asks the same ones.
void dice_lo_que_se_juega(const gift::Bank& banco, int por_tema) {
    const std::string categoria = "Categoría", tema = "Tema", preguntas = "Preguntas";
    std::size_t ancho_categoria = 9, ancho_tema = 4;
    for (const gift::Category& c : banco.categories) {
        ancho_categoria = std::max(ancho_categoria, c.name.size());
        for (const gift::Topic& t : c.topics) ancho_tema = std::max(ancho_tema, t.name.size());
    }
    std::printf("  %s%s  %s%s  %s\n", categoria.c_str(), std::string(ancho_categoria - 9, ' ').c_str(),
                tema.c_str(), std::string(ancho_tema - 4, ' ').c_str(), preguntas.c_str());
    for (const gift::Category& c : banco.categories) {
        for (std::size_t t = 0; t < c.topics.size(); ++t) {
            const gift::Topic& el_tema = c.topics[t];
            const std::size_t cuantas = el_tema.questions.size();
            const std::string numero = sistema::grouped(cuantas);
            std::string fila =
                "  " + en_columna(t == 0 ? c.name : "", ancho_categoria) + "  " +
                en_columna(el_tema.name, ancho_tema) + "  " +
                std::string(preguntas.size() - std::min(preguntas.size(), numero.size()), ' ') + numero;
            if (cuantas < static_cast<std::size_t>(por_tema))
                fila += "  aviso: menos de las " + std::to_string(por_tema) + " de cada vez (--por-tema)";
            std::printf("%s\n", fila.c_str());
        }
    }
}

}  // namespace

int comprueba(const Ordenes& ordenes) {
    int estado = 0;
    for (const char* nombre : ordenes.a_comprobar) {
        const std::optional<std::string> bytes = lee_fichero(nombre);
        const std::optional<gift::Reading> lectura =
            bytes ? lee_banco(nombre, *bytes, ordenes.estricto, true) : std::nullopt;
        if (lectura) {
            dice_lo_que_tiene(nombre, *lectura);
            dice_lo_que_se_juega(lectura->bank, ordenes.por_tema);
        } else {
            estado = 1;
        }
    }
    return std::fflush(stdout) == 0 ? estado : 1;
}

}  // namespace cli
