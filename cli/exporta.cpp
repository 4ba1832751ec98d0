/*
 * Rebuilds the program's built-in questions as a bank and prints it as GIFT. The menu gives the
 * category names, and its topic rows give each topic's place, name and questions.
 */
#include "exporta.h"

#include <cstdio>
#include <string_view>

#include "gift/writer.h"
#include "modos.h"
#include "resultados/recorder.h"
#include "src/trivel1.h"

namespace cli {

using resultados::single_spaced;
using resultados::without_number;

gift::Bank banco_incorporado() {
    gift::Bank banco;
    // Categories are all made first, in menu order, because the topics below are filed by position
    // in this vector.
    for (int c = 0; c < menu_principal.num_opciones; ++c)
        banco.categories.emplace_back().name = without_number(menu_principal.opciones[c]);
    for (const tema_elegible& fila : temas_del_menu) {
        // Integer division of the row's code picks the category: 23 goes to index 2, the third
        // one.
        gift::Topic& topic =
            banco.categories[static_cast<std::size_t>(fila.codigo / 10)].topics.emplace_back();
        topic.name = without_number(fila.rotulo);
        for (int p = 0; p < 3; ++p) {
            const preguntas& pregunta = fila.datos->pregunta[p];
            gift::Question& question = topic.questions.emplace_back();
            question.line1 = single_spaced(pregunta.enuncia);
            question.line2 = single_spaced(pregunta.subenuncia);
            // Options are " N. text" padded to 40.
            for (const char* opcion : pregunta.opciones)
                question.options.push_back(single_spaced(opcion + 4));
            question.right = fila.datos->correcta[p].exacto;
        }
    }
    return banco;
}

int exporta(const Ordenes&) {
    const std::string texto = gift::write_gift(banco_incorporado());
    // Text can stay in the stream's buffer after fwrite, so a full disk may only show at fflush.
    if (std::fwrite(texto.data(), 1, texto.size(), stdout) != texto.size() || std::fflush(stdout) != 0) {
        std::fputs("trivelmandusa: no se ha podido escribir en la salida estándar\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace cli
