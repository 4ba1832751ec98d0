#include "exporta.h"

#include <cstdio>
#include <string_view>

#include "gift/writer.h"
#include "modos.h"
#include "trivel1.h"

namespace cli {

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

}  // namespace

gift::Bank banco_incorporado() {
    gift::Bank banco;
    for (int c = 0; c < menu_principal.num_opciones; ++c)
        banco.categories.emplace_back().name = sin_numero(menu_principal.opciones[c]);
    for (const tema_elegible& fila : temas_del_menu) {
        gift::Topic& topic =
            banco.categories[static_cast<std::size_t>(fila.codigo / 10)].topics.emplace_back();
        topic.name = sin_numero(fila.rotulo);
        for (int p = 0; p < 3; ++p) {
            const preguntas& pregunta = fila.datos->pregunta[p];
            gift::Question& question = topic.questions.emplace_back();
            question.line1 = sin_espacios(pregunta.enuncia);
            question.line2 = sin_espacios(pregunta.subenuncia);
            // Options are " N. text" padded to 40.
            for (const char* opcion : pregunta.opciones) question.options.push_back(sin_espacios(opcion + 4));
            question.right = fila.datos->correcta[p].exacto;
        }
    }
    return banco;
}

int exporta(const Ordenes&) {
    const std::string texto = gift::write_gift(banco_incorporado());
    if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size() || std::fflush(stdout) != 0) {
        std::fputs("trivelmandusa: no se pudo escribir en la salida estándar\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace cli
