#include "menu2.h"

#include "caja.h"

void frame3(int x1, int y1, int x2, int y2) { dibuja_caja(caja_doble_azul, x1, y1, x2, y2); }
