// A small program of the tests: the console on the real terminal, drawing the three box styles, coloured
// text and accented letters, then waiting for a key.
#include <cstdio>
#include <cstdlib>

#include "console/terminal_device.h"
#include "declara.h"
#include "menu2.h"

namespace {

void draw() {
    textbackground(0);
    clrscr();
    cursor_off();
    frame(1, 2, 80, 4);
    gotoxy(3, 3);
    textcolor(14);
    textbackground(1);
    cputs(" Historia "_cp);
    frame2(2, 5, 21, 11);
    gotoxy(3, 6);
    invvideo();
    cputs(" Península Ibérica"_cp);
    normvideo();
    frame3(24, 8, 70, 18);
    gotoxy(26, 10);
    textcolor(15);
    textbackground(1);
    cputs("¿En qué año llegó Colón a América? ñ Ñ ü"_cp);
    gotoxy(1, 24);
    textcolor(0);
    textbackground(3);
    cputs(" Pulse una tecla para terminar "_cp);
}

}  // namespace

int main() {
    const auto terminal = console::TerminalDevice::open();
    if (!terminal) {
        std::fputs("console_demo: no es un terminal\n", stderr);
        return 1;
    }
    console::attach(*terminal);
    draw();
    getch();
    std::exit(0);
}
