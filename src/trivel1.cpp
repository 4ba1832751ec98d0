#include "trivel1.h"

#include "banco.h"
#include "menu1.h"
#include "presenta.h"

namespace {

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

constexpr const texto<18>* listas[6][5] = {
    {&" 1.Prehistoria    "_cp, &" 2.Edad Antigua   "_cp, &" 3.Edad Media     "_cp, &" 4.Edad Moderna   "_cp,
     &" 5.Edad Reciente  "_cp},
    {&" 1.Universo       "_cp, &" 2.G.Física       "_cp, &" 3.P.Ibérica      "_cp, &" 4.Europa         "_cp,
     &" 4.Resto del mundo"_cp},
    {&" 1.Tecnología     "_cp, &" 2.Naturaleza     "_cp, &" 3.Cuerpo humano  "_cp, &" 4.Física         "_cp,
     &" 5.Química        "_cp},
    {&" 1.Sociedad       "_cp, &" 2.Filosofía      "_cp, &" 3.Diversos       "_cp, &" 4.Descubrimientos"_cp,
     &" 5.Curiosidades   "_cp},
    {&" 1.Morfología     "_cp, &" 2.Sintaxis       "_cp, &" 3.Verbos         "_cp, &" 4.Ortografía     "_cp,
     &" 5.Literatura     "_cp},
    {&" 1.Deporte        "_cp, &" 2.Cine           "_cp, &" 3.Arte           "_cp, &" 4.Música clásica "_cp,
     &" 5.Música actual  "_cp},
};

// Columns 1-43 are the title; columns 44-80 are our notice.
constexpr const texto<80>& cabecera =
    "            EJERCICIOS DE TRIVELMANDUSA_1  Preguntas de cultura general         "_cp;
constexpr const texto<79>& consigna =
    "        Pulse su opción, o utilice las teclas de cursor.  Esc para salir       "_cp;

constexpr menus construye_menu() {
    menus menu{};
    copia(menu.titulo, cabecera);
    menu.posi = 1;
    copia(menu.consigna, consigna);
    menu.posiconsigna = 1;
    menu.num_opciones = 6;
    // The slots beyond the six categories and their five topics hold blanks and empty texts.
    for (int i = 0; i < 8; ++i) {
        menu.iniciales[i] = ' ';
        menu.opciones[i] = "";
        for (int j = 0; j < 8; ++j) menu.subopciones[i][j] = "";
    }
    for (int i = 0; i < 6; ++i) {
        // Every hot key is the digit of its position; " 4.Resto del mundo" keeps its 5 all the same.
        menu.iniciales[i] = static_cast<char>('1' + i);
        menu.opciones[i] = categorias[i].etiqueta;
        menu.columnas[i] = categorias[i].columna;
        menu.posiciones[i] = categorias[i].posicion;
        menu.ancho[i] = 18;
        menu.num_subopciones[i] = 5;
        for (int j = 0; j < 5; ++j) {
            menu.subiniciales[i][j] = static_cast<char>('1' + j);
            menu.subopciones[i][j] = listas[i][j]->text;
        }
    }
    return menu;
}

struct tema_elegible {
    int codigo;
    const texto<24>* cabecera;
    void (*corredor)();
};

constexpr tema_elegible despacho[30] = {
    {0, &" TEMA :     Prehistoria "_cp, trivel_00},  {1, &" TEMA :    Edad Antigua "_cp, trivel_01},
    {2, &" TEMA :     Edad  Media "_cp, trivel_02},  {3, &" TEMA :    Edad Moderna "_cp, trivel_03},
    {4, &" TEMA :   Edad Reciente "_cp, trivel_04},  {10, &" TEMA :        Universo "_cp, trivel_10},
    {11, &" TEMA :       G. Física "_cp, trivel_11}, {12, &" TEMA :       P.Ibérica "_cp, trivel_12},
    {13, &" TEMA :          Europa "_cp, trivel_13}, {14, &" TEMA : Resto del mundo "_cp, trivel_14},
    {20, &" TEMA :      Tecnología "_cp, trivel_20}, {21, &" TEMA :      Naturaleza "_cp, trivel_21},
    {22, &" TEMA :   Cuerpo Humano "_cp, trivel_22}, {23, &" TEMA :          Física "_cp, trivel_23},
    {24, &" TEMA :         Química "_cp, trivel_24}, {30, &" TEMA :        Sociedad "_cp, trivel_30},
    {31, &" TEMA :       Filosofía "_cp, trivel_31}, {32, &" TEMA :        Diversos "_cp, trivel_32},
    {33, &" TEMA : Descubrimientos "_cp, trivel_33}, {34, &" TEMA :    Curiosidades "_cp, trivel_34},
    {40, &" TEMA :      Morfología "_cp, trivel_40}, {41, &" TEMA :        Sintaxis "_cp, trivel_41},
    {42, &" TEMA :          Verbos "_cp, trivel_42}, {43, &" TEMA :      Ortografía "_cp, trivel_43},
    {44, &" TEMA :      Literatura "_cp, trivel_44}, {50, &" TEMA :         Deporte "_cp, trivel_50},
    {51, &" TEMA :            Cine "_cp, trivel_51}, {52, &" TEMA :            Arte "_cp, trivel_52},
    {53, &" TEMA : Música  clásica "_cp, trivel_53}, {54, &" TEMA :  Música  actual "_cp, trivel_54},
};

void tono_de_inicio() {
    sound(100);
    delay(100);
    nosound();
}

}  // namespace

constexpr menus menu_principal = construye_menu();

void lanza_tema(int rr) {
    for (const tema_elegible& t : despacho) {
        if (t.codigo != rr) continue;
        textbackground(0);
        clrscr();
        textcolor(1);
        gotoxy(28, 3);
        cputs(t.cabecera->text);
        t.corredor();
        return;
    }
}

int trivel1() {
    const menus menu = menu_principal;
    clrscr();
    normvideo();
    textbackground(0);
    clrscr();
    cursor_off();
    tono_de_inicio();
    titulo();
    continuar();

    std::int16_t rr;
    do {
        rr = opcion_menu(menu);
        lanza_tema(rr);
    } while (rr != -1);

    normvideo();
    textbackground(0);
    clrscr();
    // The menu leaves the cursor hidden after Esc; the pupil gets it back on leaving.
    cursor_on();
    return 0;
}
