#include "menu1.h"

int get_tecla() { return getch(); }

int tecla() {
    const int k = get_tecla();
    return k == 0 ? get_tecla() : k;
}
