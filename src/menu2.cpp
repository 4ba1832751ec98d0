#include "menu2.h"

#include <cstring>
#include <string>

#include "caja.h"
#include "menu1.h"

namespace {

const texto<79>& ayuda = " Utilice las flechas del cursor para elegir la respuesta. Esc para pasar  pág. "_cp;

// Green text with its number printed again in red on blue: how an option looks off the bar.
void opcion_normal(const preguntas& p, int i, int col, int fila) {
    textcolor(2);
    textbackground(0);
    gotoxy(col + 1, fila);
    cputs(p.opciones[i]);
    textcolor(4);
    textbackground(1);
    gotoxy(col + 2, fila);
    cprintf("%d", i + 1);
    normvideo();
}

// A row of the box with no option: blank inside its sides, as a cleared screen leaves it.
void fila_vacia(int col, int fila) {
    normvideo();
    gotoxy(col + 1, fila);
    for (int x = col + 1; x < col + 41; ++x) putch(' ');
}

// The bar is the option's own 40 characters in the highlight colours, its digit included.
void opcion_resaltada(const preguntas& p, int i, int col, int fila) {
    invvideo();
    gotoxy(col + 1, fila);
    cputs(p.opciones[i]);
    normvideo();
    anuncia(p.opciones[i]);
}

// The statement is one sentence, whichever of its two lines it breaks across.
void anuncia_enunciado(const preguntas& p) {
    anuncia(std::string("Pregunta: "_cp) + p.enuncia + " " + p.subenuncia);
}

// The option whose row a click is on (its 40 characters), or -1.
int opcion_del_clic(const preguntas& p, int col, int lin) {
    const console::ClickedCell celda = console::clicked_cell();
    for (int i = 0; i < num_opciones(p); ++i) {
        if (celda.row == lin + 2 + 2 * i && celda.column > col && celda.column <= col + 40) return i;
    }
    return -1;
}

void pon_enunciado(const preguntas& p) {
    const int columna = (80 - static_cast<int>(std::strlen(p.enuncia))) / 2;
    textcolor(0);
    textbackground(6);
    gotoxy(columna, 5);
    cputs(p.enuncia);
    gotoxy(columna, 6);
    cputs(p.subenuncia);
}

}  // namespace

void frame3(int x1, int y1, int x2, int y2) { dibuja_caja(caja_doble_azul, x1, y1, x2, y2); }

int num_opciones(const preguntas& p) {
    int n = 0;
    while (n < 5 && p.opciones[n] != nullptr) ++n;
    return n;
}

void pon_pregunta(const preguntas* pregunta, int col, int lin, int n) {
    frame3(col, lin, col + 41, lin + 12);
    const int cuantas = num_opciones(pregunta[n]);
    for (int i = 0; i < cuantas; ++i) opcion_normal(pregunta[n], i, col, lin + 2 + 2 * i);
    // A question drawn over one with more options, after a skip, must not show the old ones.
    for (int i = cuantas; i < 5; ++i) fila_vacia(col, lin + 2 + 2 * i);
}

int opcion_pregunta(const preguntas* pregunta, int col, int lin, int n) {
    const preguntas& p = pregunta[n];
    cursor_off();
    textcolor(14);
    textbackground(5);
    gotoxy(1, 24);
    cputs(ayuda);
    pon_enunciado(p);
    pon_pregunta(pregunta, col, lin, n);
    anuncia_enunciado(p);

    const int ultima = num_opciones(p) - 1;
    const int ultima_fila = 10 + 2 * ultima;
    int i = 0;
    int fila = lin + 2;
    opcion_resaltada(p, i, col, fila);
    anuncia(ayuda);
    int k = 0;
    while (k != tecla_intro && k != tecla_esc) {
        k = tecla();
        if (k == tecla_clic) {
            // A click on the option under the bar answers it; on another, it moves the bar there.
            const int elegida = opcion_del_clic(p, col, lin);
            if (elegida == i) k = tecla_intro;
            if (elegida < 0 || elegida == i) continue;
            opcion_normal(p, i, col, fila);
            i = elegida;
            fila = lin + 2 + 2 * i;
            opcion_resaltada(p, i, col, fila);
            continue;
        }
        if (k != tecla_arriba && k != tecla_abajo) continue;
        opcion_normal(p, i, col, fila);
        const int paso = k == tecla_arriba ? -1 : 1;
        i += paso;
        fila += 2 * paso;
        // The option and the row wrap by tests of their own; the row between the fixed rows of the box.
        if (i < 0) i = ultima;
        if (i > ultima) i = 0;
        if (fila < 10) fila = ultima_fila;
        if (fila > ultima_fila) fila = 10;
        opcion_resaltada(p, i, col, fila);
    }
    return k == tecla_esc ? -1 : i;
}
