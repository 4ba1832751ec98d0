#include "menu1.h"

#include <cstring>

int get_tecla() { return getch(); }

// An extended key gives its scan code alone, so the letters with the same codes act as those keys: H as
// Up, P as Down, K as Left and M as Right. That is intended: it is how the quiz has always read keys.
int tecla() {
    const int k = get_tecla();
    return k == 0 ? get_tecla() : k;
}

namespace {

// Stands for a key that has been used up, so that a consumed Enter or Esc does not end the loop.
constexpr int consumida = 0;

constexpr std::int16_t cerrado = 0;
constexpr std::int16_t abierto = 1;

constexpr int fila_barra = 3;
constexpr int fila_caja_lista = 5;

// The state of one menu run: bar entry, list entry, and whether its list is shown.
struct estado_menu {
    std::int16_t i;
    std::int16_t j;
    std::int16_t flag;
};

bool tiene_lista(menus menu, int i) { return menu.num_subopciones[i] > 0; }
int ultima_entrada(menus menu, int i) { return menu.num_subopciones[i] - 1; }
int fila_entrada(int j) { return j + fila_caja_lista + 1; }
// The bottom of the list box is the row after its last entry.
int fondo_lista(menus menu, int i) { return fila_entrada(menu.num_subopciones[i]); }

// Header and instruction fields are written up to their terminator but never beyond their 80 characters.
void escribe_campo(const char (&campo)[80]) {
    for (int m = 0; m < 80 && campo[m] != '\0'; ++m) putch(static_cast<unsigned char>(campo[m]));
}

void barra_normal(menus menu, int i) {
    gotoxy(menu.columnas[i], fila_barra);
    textcolor(14);
    textbackground(1);
    cputs(menu.opciones[i]);
    gotoxy(menu.columnas[i], fila_barra);
    textcolor(15);
    textbackground(1);
    putch(static_cast<unsigned char>(menu.iniciales[i]));
    normvideo();
}

void barra_resaltada(menus menu, int i) {
    gotoxy(menu.columnas[i], fila_barra);
    invvideo();
    cputs(menu.opciones[i]);
    normvideo();
    anuncia(menu.opciones[i]);
}

void lista_normal(menus menu, int i, int j) {
    gotoxy(menu.posiciones[i], fila_entrada(j));
    textcolor(15);
    textbackground(5);
    cputs(menu.subopciones[i][j]);
    textcolor(4);
    textbackground(1);
    gotoxy(menu.posiciones[i] + 1, fila_entrada(j));
    putch(static_cast<unsigned char>(menu.subiniciales[i][j]));
    normvideo();
}

void lista_resaltada(menus menu, int i, int j) {
    gotoxy(menu.posiciones[i], fila_entrada(j));
    invvideo();
    cputs(menu.subopciones[i][j]);
    normvideo();
    anuncia(menu.subopciones[i][j]);
}

// A key code matches a hot key stored as itself or as the character 32 below it (upper case for lower).
bool coincide(int k, char inicial) {
    const int c = static_cast<unsigned char>(inicial);
    return c == k || c == k - 32;
}

// The first entry whose hot key the code matches, or -1: when two match, the first one wins.
int busca_inicial(const char* iniciales, int cuantas, int k) {
    for (int m = 0; m < cuantas; ++m) {
        if (coincide(k, iniciales[m])) return m;
    }
    return -1;
}

bool en_la_fila(console::ClickedCell celda, int columna, int fila, int ancho) {
    return celda.row == fila && celda.column >= columna && celda.column < columna + ancho;
}

// A click on a category of the bar or on a topic of the open list is the digit (the hot key) it shows;
// a category's, with a list open, closes that list first, so that the digit is read as the bar's.
int tecla_del_clic(menus menu, estado_menu& e) {
    const console::ClickedCell celda = console::clicked_cell();
    if (e.flag == abierto && tiene_lista(menu, e.i)) {
        for (int j = 0; j < menu.num_subopciones[e.i]; ++j) {
            if (en_la_fila(celda, menu.posiciones[e.i], fila_entrada(j), menu.ancho[e.i]))
                return static_cast<unsigned char>(menu.subiniciales[e.i][j]);
        }
    }
    for (int i = 0; i < menu.num_opciones; ++i) {
        if (!en_la_fila(celda, menu.columnas[i], fila_barra, static_cast<int>(std::strlen(menu.opciones[i]))))
            continue;
        if (e.flag == abierto) {
            if (tiene_lista(menu, e.i)) quita_submenu(menu, e.i);
            e.flag = cerrado;
        }
        return static_cast<unsigned char>(menu.iniciales[i]);
    }
    return consumida;
}

std::int16_t vecina(menus menu, int i, int k) {
    const int n = menu.num_opciones;
    return static_cast<std::int16_t>(k == tecla_derecha ? (i + 1) % n : (i + n - 1) % n);
}

// Opens the current bar entry's list on entry j, or on its last entry when j lies beyond a shorter list.
void abre_lista(menus menu, estado_menu& e) {
    pon_submenu(menu, e.i);
    if (e.j > ultima_entrada(menu, e.i)) e.j = static_cast<std::int16_t>(ultima_entrada(menu, e.i));
    lista_resaltada(menu, e.i, e.j);
    e.flag = abierto;
}

void cambia_barra(menus menu, estado_menu& e, std::int16_t nueva) {
    barra_normal(menu, e.i);
    e.i = nueva;
    barra_resaltada(menu, e.i);
}

void cambia_entrada(menus menu, estado_menu& e, std::int16_t nueva) {
    lista_normal(menu, e.i, e.j);
    e.j = nueva;
    lista_resaltada(menu, e.i, e.j);
}

// A key with no list shown; the result is the key as the loop sees it.
int tecla_cerrado(menus menu, estado_menu& e, int k) {
    switch (k) {
        case tecla_derecha:
        case tecla_izquierda:
            cambia_barra(menu, e, vecina(menu, e.i, k));
            e.j = 0;
            return k;
        case tecla_arriba:
        case tecla_abajo:
        case tecla_esc:
            return k;
        case tecla_intro:
            if (!tiene_lista(menu, e.i)) return k;
            abre_lista(menu, e);
            return consumida;
    }
    const int m = busca_inicial(menu.iniciales, menu.num_opciones, k);
    if (m < 0) return k;
    cambia_barra(menu, e, static_cast<std::int16_t>(m));
    if (!tiene_lista(menu, e.i)) return tecla_intro;
    abre_lista(menu, e);
    return k;
}

// A key while the current bar entry is open. A bar entry without a list, reached with Left or Right, takes
// the same keys: Left and Right move on, Esc goes back to Closed, Enter chooses it, the rest does nothing.
int tecla_abierto(menus menu, estado_menu& e, int k) {
    const bool con_lista = tiene_lista(menu, e.i);
    const int ultima = ultima_entrada(menu, e.i);
    switch (k) {
        case tecla_derecha:
        case tecla_izquierda:
            if (con_lista) quita_submenu(menu, e.i);
            cambia_barra(menu, e, vecina(menu, e.i, k));
            e.j = 0;
            if (tiene_lista(menu, e.i)) abre_lista(menu, e);
            return k;
        case tecla_abajo:
            if (con_lista) cambia_entrada(menu, e, static_cast<std::int16_t>(e.j < ultima ? e.j + 1 : 0));
            return k;
        case tecla_arriba:
            if (con_lista) cambia_entrada(menu, e, static_cast<std::int16_t>(e.j > 0 ? e.j - 1 : ultima));
            return k;
        case tecla_intro:
            return k;
        case tecla_esc:
            if (con_lista) quita_submenu(menu, e.i);
            e.flag = cerrado;
            return consumida;
    }
    const int m = busca_inicial(menu.subiniciales[e.i], menu.num_subopciones[e.i], k);
    if (m < 0) return k;
    cambia_entrada(menu, e, static_cast<std::int16_t>(m));
    return tecla_intro;
}

}  // namespace

void pon_menu(menus menu) {
    for (int i = 0; i < menu.num_opciones; ++i) {
        textcolor(14);
        textbackground(1);
        gotoxy(menu.columnas[i], fila_barra);
        cputs(menu.opciones[i]);
    }
    frame(1, fila_barra - 1, 80, fila_barra + 1);
    // The hot keys come after the box so that they always show, even over its sides.
    for (int i = 0; i < menu.num_opciones; ++i) {
        textcolor(15);
        textbackground(1);
        gotoxy(menu.columnas[i], fila_barra);
        putch(static_cast<unsigned char>(menu.iniciales[i]));
    }
}

void pon_submenu(menus menu, std::int16_t opcion) {
    const int i = opcion;
    gettext(menu.posiciones[i] - 1, fila_caja_lista, menu.posiciones[i] + menu.ancho[i], fondo_lista(menu, i),
            buffer);
    for (int j = 0; j < menu.num_subopciones[i]; ++j) lista_normal(menu, i, j);
    frame2(menu.posiciones[i] - 1, fila_caja_lista, menu.posiciones[i] + menu.ancho[i], fondo_lista(menu, i));
}

void quita_submenu(menus menu, std::int16_t opcion) {
    const int i = opcion;
    puttext(menu.posiciones[i] - 1, fila_caja_lista, menu.posiciones[i] + menu.ancho[i], fondo_lista(menu, i),
            buffer);
}

std::int16_t opcion_menu(menus menu) {
    cursor_off();
    gotoxy(menu.posi, 1);
    textcolor(14);
    textbackground(1);
    escribe_campo(menu.titulo);
    gotoxy(menu.posiconsigna, 24);
    textcolor(15);
    textbackground(1);
    escribe_campo(menu.consigna);
    anuncia(std::string_view(menu.titulo, sizeof menu.titulo));
    anuncia(std::string_view(menu.consigna, strnlen(menu.consigna, sizeof menu.consigna)));
    pon_menu(menu);
    barra_resaltada(menu, 0);

    estado_menu e{0, 0, cerrado};
    int k;
    do {
        k = tecla();
        if (k == tecla_clic) k = tecla_del_clic(menu, e);
        k = e.flag == cerrado ? tecla_cerrado(menu, e, k) : tecla_abierto(menu, e, k);
    } while (k != tecla_intro && k != tecla_esc);

    if (e.flag == abierto && tiene_lista(menu, e.i)) quita_submenu(menu, e.i);
    barra_normal(menu, e.i);
    if (k == tecla_esc) return -1;
    cursor_on();
    return static_cast<std::int16_t>(e.i * 10 + e.j);
}
