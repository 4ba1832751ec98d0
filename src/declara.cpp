/*
 * Keeps the state shared across the quiz and gives short names to its console and box calls.
 */
#include "declara.h"

#include "caja.h"

std::int16_t bucle = 0;
std::int16_t errores = 0;
std::int16_t saltos = 0;

std::int16_t buffer[3000] = {};

void cursor_on() { setcursorshape(12, 13); }
void cursor_off() { setcursorshape(32, 0); }

void frame(int x1, int y1, int x2, int y2) { dibuja_caja(caja_sencilla, x1, y1, x2, y2); }
void frame2(int x1, int y1, int x2, int y2) { dibuja_caja(caja_doble_magenta, x1, y1, x2, y2); }

void anuncia(std::string_view texto) { console::announce(texto); }

// The colours stay set until the caller restores them with normvideo.
void invvideo() {
    textcolor(15);
    textbackground(4);
}
