// A small program of the tests: the console on the real terminal, drawing the three box styles, coloured
// text and accented letters, then reading keys. x ends it normally; e calls exit(3) from deep inside; t
// throws an exception nobody catches; s crashes with SIGSEGV; b sounds a tone. Every other key is shown on
// row 21 and, when KEY_LOG names a file, written there one code a line, as read.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "console/terminal_device.h"
#include "src/declara.h"
#include "src/menu2.h"
#include "src/trivel1.h"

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

[[noreturn]] void leave_from_deep_inside(int depth) {
    if (depth == 0) std::exit(3);
    leave_from_deep_inside(depth - 1);
}

void show_key(int key, std::FILE* log) {
    static int column = 1;
    if (log != nullptr) {
        std::fprintf(log, "%d\n", key);
        std::fflush(log);
    }
    if (column > 75) column = 1;
    gotoxy(column, 21);
    textcolor(7);
    textbackground(0);
    cprintf("%d ", key);
    column += key < 10 ? 2 : key < 100 ? 3 : 4;
}

}  // namespace

int main() {
    const auto terminal = console::TerminalDevice::open(aspecto_terminal);
    if (!terminal) {
        std::fputs("console_demo: no es un terminal\n", stderr);
        return 1;
    }
    console::attach(*terminal);
    const char* log_path = std::getenv("KEY_LOG");
    std::FILE* log = log_path != nullptr ? std::fopen(log_path, "w") : nullptr;
    draw();
    for (;;) {
        const int key = getch();
        switch (key) {
            case 'x':
                std::exit(0);
            case 'e':
                leave_from_deep_inside(5);
            case 't':
                throw std::runtime_error("nadie la atrapa");
            case 's':
                std::raise(SIGSEGV);
                break;
            case 'b':
                sound(440);
                delay(50);
                nosound();
                break;
            default:
                show_key(key, log);
                break;
        }
    }
}
