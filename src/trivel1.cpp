/*
 * Builds the main menu at compile time from one table of thirty topics, then runs the loop in
 * which a pupil picks a topic, plays it and comes back to the menu. The selection code joins the
 * two halves: tens for the category and units for the topic, both when the table fills the menu
 * and when a choice is looked up. The loop takes its menu and topics as arguments, so another bank
 * can use it, provided both follow the same codes.
 */
#include "trivel1.h"

#include "banco.h"
#include "menu1.h"
#include "observador.h"
#include "presenta.h"

namespace {

// columna places the label on the bar and posicion its list. They differ for the last category: an
// 18-column list starting at 67 would reach column 84, past the edge of the screen.
struct categoria {
    const char* etiqueta;
    std::int16_t columna;
    std::int16_t posicion;
};

// The sixth list stands left of its label so that its box ends at column 80.
constexpr categoria categorias[6] = {
    {"1.HISTORIA"_cp, 3, 3},      {"2.GEOGRAFIA"_cp, 15, 15}, {"3.CIENCIAS"_cp, 28, 28},
    {"4.HUMANIDADES"_cp, 40, 40}, {"5.LENGUAJE"_cp, 55, 55},  {"6.LAS ARTES"_cp, 67, 62},
};

// A row of the table below, with the widths the list and the heading need checked by the compiler.
constexpr tema_elegible fila(std::int16_t codigo, const texto<18>& rotulo, const texto<24>& cabecera,
                             const tema& datos, void (*corredor)()) {
    // The row keeps pointers to the texts and to datos, not copies, so whatever is passed must
    // outlive the table.
    return {codigo, rotulo.text, cabecera.text, &datos, corredor};
}

}  // namespace

// clang-format off
constexpr tema_elegible temas_del_menu[30] = {
    fila( 0, " 1.Prehistoria    "_cp, " TEMA :     Prehistoria "_cp, temas_historia[0], trivel_00),
    fila( 1, " 2.Edad Antigua   "_cp, " TEMA :    Edad Antigua "_cp, temas_historia[1], trivel_01),
    fila( 2, " 3.Edad Media     "_cp, " TEMA :     Edad  Media "_cp, temas_historia[2], trivel_02),
    fila( 3, " 4.Edad Moderna   "_cp, " TEMA :    Edad Moderna "_cp, temas_historia[3], trivel_03),
    fila( 4, " 5.Edad Reciente  "_cp, " TEMA :   Edad Reciente "_cp, temas_historia[4], trivel_04),
    fila(10, " 1.Universo       "_cp, " TEMA :        Universo "_cp, temas_geografi[0], trivel_10),
    fila(11, " 2.G.Física       "_cp, " TEMA :       G. Física "_cp, temas_geografi[1], trivel_11),
    fila(12, " 3.P.Ibérica      "_cp, " TEMA :       P.Ibérica "_cp, temas_geografi[2], trivel_12),
    fila(13, " 4.Europa         "_cp, " TEMA :          Europa "_cp, temas_geografi[3], trivel_13),
    fila(14, " 4.Resto del mundo"_cp, " TEMA : Resto del mundo "_cp, temas_geografi[4], trivel_14),
    fila(20, " 1.Tecnología     "_cp, " TEMA :      Tecnología "_cp, temas_ciencias[0], trivel_20),
    fila(21, " 2.Naturaleza     "_cp, " TEMA :      Naturaleza "_cp, temas_ciencias[1], trivel_21),
    fila(22, " 3.Cuerpo humano  "_cp, " TEMA :   Cuerpo Humano "_cp, temas_ciencias[2], trivel_22),
    fila(23, " 4.Física         "_cp, " TEMA :          Física "_cp, temas_ciencias[3], trivel_23),
    fila(24, " 5.Química        "_cp, " TEMA :         Química "_cp, temas_ciencias[4], trivel_24),
    fila(30, " 1.Sociedad       "_cp, " TEMA :        Sociedad "_cp, temas_humanida[0], trivel_30),
    fila(31, " 2.Filosofía      "_cp, " TEMA :       Filosofía "_cp, temas_humanida[1], trivel_31),
    fila(32, " 3.Diversos       "_cp, " TEMA :        Diversos "_cp, temas_humanida[2], trivel_32),
    fila(33, " 4.Descubrimientos"_cp, " TEMA : Descubrimientos "_cp, temas_humanida[3], trivel_33),
    fila(34, " 5.Curiosidades   "_cp, " TEMA :    Curiosidades "_cp, temas_humanida[4], trivel_34),
    fila(40, " 1.Morfología     "_cp, " TEMA :      Morfología "_cp, temas_lenguaje[0], trivel_40),
    fila(41, " 2.Sintaxis       "_cp, " TEMA :        Sintaxis "_cp, temas_lenguaje[1], trivel_41),
    fila(42, " 3.Verbos         "_cp, " TEMA :          Verbos "_cp, temas_lenguaje[2], trivel_42),
    fila(43, " 4.Ortografía     "_cp, " TEMA :      Ortografía "_cp, temas_lenguaje[3], trivel_43),
    fila(44, " 5.Literatura     "_cp, " TEMA :      Literatura "_cp, temas_lenguaje[4], trivel_44),
    fila(50, " 1.Deporte        "_cp, " TEMA :         Deporte "_cp, temas_artes[0], trivel_50),
    fila(51, " 2.Cine           "_cp, " TEMA :            Cine "_cp, temas_artes[1], trivel_51),
    fila(52, " 3.Arte           "_cp, " TEMA :            Arte "_cp, temas_artes[2], trivel_52),
    fila(53, " 4.Música clásica "_cp, " TEMA : Música  clásica "_cp, temas_artes[3], trivel_53),
    fila(54, " 5.Música actual  "_cp, " TEMA :  Música  actual "_cp, temas_artes[4], trivel_54),
};
// clang-format on

namespace {

// Columns 1-43 are the title; columns 44-80 are our notice.
constexpr const texto<80>& cabecera =
    "            EJERCICIOS DE TRIVELMANDUSA_1  Preguntas de cultura general         "_cp;
constexpr const texto<79>& consigna =
    "        Pulse su opción, o utilice las teclas de cursor.  Esc para salir       "_cp;

// The title and the instructions, with every slot of the bar and the lists a blank and an empty text.
constexpr menus construye_menu_sin_categorias() {
    // The braces matter for the counts: construye_menu raises num_subopciones from its starting
    // value without setting it first.
    menus menu{};
    copia(menu.titulo, cabecera);
    menu.posi = 1;
    copia(menu.consigna, consigna);
    menu.posiconsigna = 1;
    for (int i = 0; i < 8; ++i) {
        menu.iniciales[i] = ' ';
        // An empty text, not a null pointer, so that an unused slot can still be read as a string.
        menu.opciones[i] = "";
        for (int j = 0; j < 8; ++j) menu.subopciones[i][j] = "";
    }
    return menu;
}

}  // namespace

// The extern declaration in the header gives this constexpr object external linkage; without it,
// other files could not link to it.
constexpr menus menu_sin_categorias = construye_menu_sin_categorias();

namespace {

// Fills the first six of the eight slots on the bar; the last two keep the blanks and empty texts
// of the copy it starts from.
constexpr menus construye_menu() {
    menus menu = menu_sin_categorias;
    menu.num_opciones = 6;
    for (int i = 0; i < 6; ++i) {
        menu.iniciales[i] = static_cast<char>('1' + i);
        menu.opciones[i] = categorias[i].etiqueta;
        menu.columnas[i] = categorias[i].columna;
        menu.posiciones[i] = categorias[i].posicion;
        menu.ancho[i] = 18;
    }
    // Every hot key is the digit of its position; " 4.Resto del mundo" keeps its 5 all the same.
    for (const tema_elegible& t : temas_del_menu) {
        // Code 34 gives category 3 and topic 4: hot key '5' in the list under "4.HUMANIDADES".
        const int i = t.codigo / 10;
        const int j = t.codigo % 10;
        menu.subiniciales[i][j] = static_cast<char>('1' + j);
        menu.subopciones[i][j] = t.rotulo;
        // The count is the highest topic number plus one, so rows may come in any order, but a gap
        // in the codes would be counted as an entry.
        if (menu.num_subopciones[i] <= j) menu.num_subopciones[i] = static_cast<std::int16_t>(j + 1);
    }
    return menu;
}

// The tone lasts until nosound, so the delay sets its length and holds up the start for 100 ms.
void tono_de_inicio() {
    sound(100);
    delay(100);
    nosound();
}

}  // namespace

constexpr menus menu_principal = construye_menu();

// The mask has one bit per background colour number: 4 is red and 6 is brown. The two %d in the
// message take the window's current size.
constexpr console::ProgramLook aspecto_terminal{
    (1 << 4) | (1 << 6),
    "La ventana es demasiado pequeña: se necesitan 80 x 25. Agrándela para continuar (ahora mide %d x %d)."_cp};

const char* categoria_de(const menus& menu, int rr) {
    // Division truncates towards zero, so -1 / 10 is 0: without the rr >= 0 test below, Esc would
    // be given the first category's label.
    const int i = rr / 10;
    return rr >= 0 && i < menu.num_opciones ? menu.opciones[i] : "";
}

// Searches by code because codes are not indexes: the sixth row has code 10. If a code were
// repeated, the first row with it would run.
void lanza_tema(std::span<const tema_elegible> temas, int rr, const char* categoria) {
    for (const tema_elegible& t : temas) {
        if (t.codigo != rr) continue;
        // Told before the runner starts, so the topic is announced ahead of anything reported
        // about its questions. The label goes out as the list shows it, with its number and
        // padding.
        if (el_observador() != nullptr) el_observador()->tema_empieza(categoria, t.rotulo);
        // Set before clearing, since clrscr fills the screen with the current background.
        textbackground(0);
        clrscr();
        textcolor(1);
        gotoxy(28, 3);
        cputs(t.cabecera);
        t.corredor();
        return;
    }
}

int trivel1() { return trivel1(menu_principal, temas_del_menu); }

int trivel1(const menus& menu, std::span<const tema_elegible> temas) {
    clrscr();
    normvideo();
    // Chosen after normvideo, which resets the colours; the second clear then paints the screen
    // with it.
    textbackground(0);
    clrscr();
    cursor_off();
    tono_de_inicio();
    // Takes four seconds to draw, eight pauses of 500 ms; continuar then waits for the letter c
    // and leaves a cleared black screen for the menu.
    titulo();
    continuar();

    // Declared outside the loop because the condition of a do-while cannot see names from its
    // body.
    std::int16_t rr;
    do {
        rr = opcion_menu(menu);
        // Esc, -1, passes through here too: it gets an empty category and matches no topic in the
        // built-in table, so the loop just ends.
        lanza_tema(temas, rr, categoria_de(menu, rr));
    } while (rr != -1);

    normvideo();
    textbackground(0);
    clrscr();
    // The menu leaves the cursor hidden after Esc; the pupil gets it back on leaving.
    cursor_on();
    return 0;
}
