/*
 * Draws a box border from a style's colours and characters: the top row, both sides row by row,
 * then the bottom row.
 */
#include "caja.h"

#include "console/console.h"

namespace {
void linea_horizontal(const estilo_caja& estilo, int x1, int x2, unsigned char izquierda,
                      unsigned char derecha) {
    putch(izquierda);
    for (int x = x1 + 1; x < x2; ++x) putch(estilo.horizontal);
    putch(derecha);
}
}  // namespace

void dibuja_caja(const estilo_caja& estilo, int x1, int y1, int x2, int y2) {
    // These colours are still set on return, so later text takes them until other colours are
    // chosen.
    textcolor(estilo.color);
    textbackground(estilo.fondo);
    gotoxy(x1, y1);
    linea_horizontal(estilo, x1, x2, estilo.arriba_izquierda, estilo.arriba_derecha);
    for (int y = y1 + 1; y < y2; ++y) {
        gotoxy(x1, y);
        putch(estilo.vertical);
        gotoxy(x2, y);
        putch(estilo.vertical);
    }
    gotoxy(x1, y2);
    linea_horizontal(estilo, x1, x2, estilo.abajo_izquierda, estilo.abajo_derecha);
}
