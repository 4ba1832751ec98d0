#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/cp437.h"
#include "console/keys.h"

using namespace console::literals;

// A constant text of exactly Ancho characters in code page 437 (written "..."_cp in the source).
template <std::size_t Ancho>
using texto = console::Cp437Text<Ancho>;

// The menu bar with its drop-down lists; it travels by value, and its texts are constants it only points to.
struct menus {
    char titulo[80];  // exactly 80 characters, no terminator
    std::int16_t posi;
    char consigna[80];  // zero-terminated
    std::int16_t posiconsigna;
    std::int16_t num_opciones;
    char iniciales[8];
    const char* opciones[8];
    std::int16_t columnas[8];
    std::int16_t posiciones[8];
    std::int16_t ancho[8];
    std::int16_t num_subopciones[8];
    char subiniciales[8][8];
    const char* subopciones[8][8];
};

// One question: two statement lines and up to five option texts (the unused slots null).
struct preguntas {
    char enuncia[50];
    char subenuncia[50];
    const char* opciones[5];
};

// The zero-based index of a question's correct option.
struct correctas {
    std::int16_t exacto;
};

// A topic of the bank: its three questions and their answers.
struct tema {
    preguntas pregunta[3];
    correctas correcta[3];
};

// Copies a text into a character field, with its terminator where the field has room for one.
template <std::size_t Campo, std::size_t Ancho>
constexpr void copia(char (&destino)[Campo], const texto<Ancho>& origen) {
    static_assert(Ancho <= Campo, "the text is wider than its field");
    for (std::size_t i = 0; i < Campo && i <= Ancho; ++i) destino[i] = origen.text[i];
}

namespace detalle {
void opcion_sin_su_numero();  // not constexpr: reaching it at compile time is the error message
}  // namespace detalle

// A question of the bank: 42-character statement lines and five 40-character options " N. ...", N = slot + 1.
constexpr preguntas pregunta(const texto<42>& enuncia, const texto<42>& subenuncia, const texto<40>& opcion1,
                             const texto<40>& opcion2, const texto<40>& opcion3, const texto<40>& opcion4,
                             const texto<40>& opcion5) {
    preguntas p{};
    copia(p.enuncia, enuncia);
    copia(p.subenuncia, subenuncia);
    const texto<40>* opciones[5] = {&opcion1, &opcion2, &opcion3, &opcion4, &opcion5};
    for (int i = 0; i < 5; ++i) {
        const char* o = opciones[i]->text;
        if (o[0] != ' ' || o[1] != '1' + i || o[2] != '.' || o[3] != ' ') detalle::opcion_sin_su_numero();
        p.opciones[i] = o;
    }
    return p;
}

// The keys the quiz reads, by name: characters as themselves, the cursor keys by their scan codes.
constexpr int tecla_intro = console::enter_key;
constexpr int tecla_esc = console::escape_key;
constexpr int tecla_arriba = console::scan_byte(console::ScanCode::up);
constexpr int tecla_izquierda = console::scan_byte(console::ScanCode::left);
constexpr int tecla_derecha = console::scan_byte(console::ScanCode::right);
constexpr int tecla_abajo = console::scan_byte(console::ScanCode::down);
constexpr int letra_c = 'c';
// A click or a touch: console::clicked_cell() says where.
constexpr int tecla_clic = console::scan_byte(console::ScanCode::click);

// The run state of a topic.
extern std::int16_t bucle;
extern std::int16_t errores;
extern std::int16_t saltos;

// The save area for the screen under the one open drop-down list.
extern std::int16_t buffer[3000];

void cursor_on();
void cursor_off();
void frame(int x1, int y1, int x2, int y2);
void frame2(int x1, int y1, int x2, int y2);
void invvideo();
// Says a text to a pupil who follows the quiz with a screen reader; the screen stays as it is.
void anuncia(std::string_view texto);
