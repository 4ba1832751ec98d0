#include "presenta.h"

#include <cstdio>

#include "menu2.h"
#include "observador.h"

namespace {

const texto<28>& linea_en_blanco = "                            "_cp;
const texto<28>& linea_nombre = "      TRIVELMANDUSA_1       "_cp;
const texto<28>& linea_firma = "  Aprender jugando en casa  "_cp;

const texto<28>* const lineas_titulo[9] = {
    &linea_en_blanco, &linea_en_blanco, &linea_en_blanco, &linea_nombre,    &linea_en_blanco,
    &linea_firma,     &linea_en_blanco, &linea_en_blanco, &linea_en_blanco,
};

const texto<10>& bandera = " CORRECTO "_cp;
// What the wrong answer's tone means, said to a pupil who may not hear it.
const texto<21>& respuesta_incorrecta = "Respuesta incorrecta."_cp;
const texto<38>& formato_resultado = "   %d errores  %d saltos de páginas   "_cp;

// A prompt on row 24 that waits for the letter c; the two prompts differ only in these data.
struct aviso {
    int color;
    const texto<79>& linea;
};

const aviso aviso_continuar{
    15, "                      Pulsar  letra 'c' para continuar...                      "_cp};
const aviso aviso_final{0,
                        "            FIN  DE  ESTE TEMA.  Pulsar letra 'c' para continuar...            "_cp};

// Raw bytes, not keys: an extended key is two bytes and so writes the prompt again twice.
void espera_letra_c(const aviso& a) {
    int k = 0;
    while (k != letra_c) {
        textbackground(1);
        textcolor(a.color);
        gotoxy(1, 24);
        cputs(a.linea);
        anuncia(a.linea);
        k = getch();
    }
    textbackground(0);
    clrscr();
}

// Asks question bucle until it is answered right (true) or skipped (false); every wrong answer beeps and
// counts. Whoever listens hears each try, timed from the first time the question is shown.
bool responde(const correctas& correcta, const preguntas* pregunta) {
    observador* const escucha = el_observador();
    const std::chrono::milliseconds mostrada = console::clock();
    if (escucha != nullptr) escucha->pregunta_mostrada(pregunta[bucle], correcta.exacto);
    for (int intento = 1;; ++intento) {
        const int r = opcion_pregunta(pregunta, 19, 8, bucle);
        if (r == -1) {
            ++saltos;
            if (escucha != nullptr) escucha->salto(console::clock() - mostrada);
            return false;
        }
        if (escucha != nullptr)
            escucha->respuesta(r, r == correcta.exacto, intento, console::clock() - mostrada);
        if (r == correcta.exacto) return true;
        sound(100);
        delay(50);
        nosound();
        anuncia(respuesta_incorrecta);
        ++errores;
    }
}

}  // namespace

void titulo() {
    textbackground(1);
    textcolor(14);
    for (int k = 1; k <= 9; ++k) {
        gotoxy(26, 8 + k);
        cprintf(*lineas_titulo[k - 1]);
        if (k <= 8) delay(500);
    }
    anuncia(linea_nombre);
    anuncia(linea_firma);
}

void continuar() { espera_letra_c(aviso_continuar); }
void final() { espera_letra_c(aviso_final); }

void resultado() {
    textcolor(15);
    textbackground(4);
    gotoxy(21, 22);
    cprintf(formato_resultado, errores, saltos);
    char dicho[sizeof formato_resultado.text + 2 * 8];
    std::snprintf(dicho, sizeof dicho, formato_resultado, errores, saltos);
    anuncia(dicho);
}

void correcto() {
    textcolor(4);
    textbackground(14);
    gotoxy(5, 14);
    cputs(bandera);
    gotoxy(65, 14);
    cputs(bandera);
    anuncia(bandera);
}

void mostrar(const correctas* correcta, const preguntas* pregunta, int cuantas) {
    errores = 0;
    saltos = 0;
    for (bucle = 0; bucle < cuantas; ++bucle) {
        const bool acertada = responde(correcta[bucle], pregunta);
        if (acertada) correcto();
        if (bucle < cuantas - 1) {
            if (acertada) continuar();
        } else {
            resultado();
            if (el_observador() != nullptr) el_observador()->tema_terminado(errores, saltos);
            final();
        }
    }
}
