#pragma once

#include <span>

#include "console/terminal_profile.h"
#include "declara.h"

// A topic as the menu offers it: its selection code (10 x category + topic, both from 0), its entry in the
// category's list, the heading over its questions, its questions and the runner that asks them.
struct tema_elegible {
    std::int16_t codigo;
    const char* rotulo;
    const char* cabecera;
    const tema* datos;
    void (*corredor)();
};

// The built-in bank, a topic a row, and the main menu made from it: six categories of five topics each.
extern const tema_elegible temas_del_menu[30];
extern const menus menu_principal;
// The main menu's title and instructions with no category yet, for a bank read from a file.
extern const menus menu_sin_categorias;

// The label on the bar of a selection code's category ("" for none).
const char* categoria_de(const menus& menu, int rr);

// Runs the topic of a selection code under its heading; a code without a topic does nothing at all.
void lanza_tema(std::span<const tema_elegible> temas, int rr, const char* categoria);
inline void lanza_tema(int rr) { lanza_tema(temas_del_menu, rr, categoria_de(menu_principal, rr)); }

// The whole program from start-up to exit, on the built-in bank or on another menu and its topics; the
// result is the exit status.
int trivel1();
int trivel1(const menus& menu, std::span<const tema_elegible> temas);

// How a terminal shows the quiz: without colour, the highlight bar (red) and the banners (brown) in reverse
// video; and what it says while the window is too small.
extern const console::ProgramLook aspecto_terminal;
