#include <cstdio>

#include "bancos.h"
#include "modos.h"

namespace cli {

namespace {

std::string cuenta(std::size_t n, const char* una, const char* varias) {
    return std::to_string(n) + " " + (n == 1 ? una : varias);
}

// "FICHERO: 2 categorías, 4 temas, 7 preguntas".
void dice_lo_que_tiene(const char* nombre, const gift::Bank& banco) {
    std::size_t temas = 0, preguntas = 0;
    for (const gift::Category& categoria : banco.categories) {
        temas += categoria.topics.size();
        for (const gift::Topic& tema : categoria.topics) preguntas += tema.questions.size();
    }
    std::printf("%s: %s, %s, %s\n", nombre,
                cuenta(banco.categories.size(), "categoría", "categorías").c_str(),
                cuenta(temas, "tema", "temas").c_str(), cuenta(preguntas, "pregunta", "preguntas").c_str());
}

}  // namespace

int comprueba(const Ordenes& ordenes) {
    int estado = 0;
    for (const char* nombre : ordenes.a_comprobar) {
        const std::optional<std::string> bytes = lee_fichero(nombre);
        const std::optional<gift::Bank> banco = bytes ? lee_banco(nombre, *bytes, true) : std::nullopt;
        if (banco)
            dice_lo_que_tiene(nombre, *banco);
        else
            estado = 1;
    }
    return std::fflush(stdout) == 0 ? estado : 1;
}

}  // namespace cli
