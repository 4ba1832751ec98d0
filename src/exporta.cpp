#include "exporta.h"

#include <string_view>

#include "banco.h"
#include "trivel1.h"

namespace {

// Without the padding, and with one space between words as a bank read from a file has them.
std::string sin_espacios(std::string_view texto) {
    std::string limpio;
    for (char c : texto) {
        if (c == ' ' && (limpio.empty() || limpio.back() == ' ')) continue;
        limpio.push_back(c);
    }
    if (!limpio.empty() && limpio.back() == ' ') limpio.pop_back();
    return limpio;
}

// "1.HISTORIA" and " 1.Prehistoria    " without their number.
std::string sin_numero(std::string_view etiqueta) {
    return sin_espacios(etiqueta.substr(etiqueta.find('.') + 1));
}

// The tables of the bank in the order of the menu's categories.
const tema* const bancos[6] = {temas_historia, temas_geografi, temas_ciencias,
                               temas_humanida, temas_lenguaje, temas_artes};

}  // namespace

gift::Bank banco_incorporado() {
    gift::Bank banco;
    for (int c = 0; c < menu_principal.num_opciones; ++c) {
        gift::Category& categoria = banco.categories.emplace_back();
        categoria.name = sin_numero(menu_principal.opciones[c]);
        for (int t = 0; t < menu_principal.num_subopciones[c]; ++t) {
            gift::Topic& topic = categoria.topics.emplace_back();
            topic.name = sin_numero(menu_principal.subopciones[c][t]);
            const tema& datos = bancos[c][t];
            for (int p = 0; p < 3; ++p) {
                const preguntas& pregunta = datos.pregunta[p];
                gift::Question& question = topic.questions.emplace_back();
                question.line1 = sin_espacios(pregunta.enuncia);
                question.line2 = sin_espacios(pregunta.subenuncia);
                // Options are " N. text" padded to 40.
                for (int o = 0; o < 5; ++o)
                    question.options.push_back(sin_espacios(pregunta.opciones[o] + 4));
                question.right = datos.correcta[p].exacto;
            }
        }
    }
    return banco;
}
