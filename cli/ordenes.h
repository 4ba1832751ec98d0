#pragma once

#include <span>
#include <string>
#include <vector>

#include "aula/classroom.h"
#include "src/banco_propio.h"

// The command line: every option is one row of one table, which both the parser and --help read, and
// everything the options say lands in one plain struct that each mode reads.
namespace cli {

// What the program does; bits, so that an option can name every mode it goes with.
enum Modo : unsigned {
    jugar = 1,  // at the terminal: no mode option
    comprobar = 2,
    exportar = 4,
    abrir_aula = 8,
    mostrar_ayuda = 16,
    mostrar_version = 32,
    informar = 64,
    listar_clases = 128,
    borrar_clase = 256,
    borrar_alumno = 512,
    analizar = 1024,
    copiar = 2048,
    poner_notas = 4096,
};

struct Ordenes {
    Modo modo = jugar;
    const char* preguntas = nullptr;            // the teacher's bank to play or to serve
    std::vector<const char*> a_comprobar = {};  // the banks to check
    aula::Options aula = {};                    // the classroom's address, port and size
    bool sin_resultados = false;                // the classroom records nothing
    bool estricto = false;                      // every warning about a bank an error
    bool sin_barajar = false;                   // a bank's questions and answers in the file's order
    int por_tema = preguntas_por_tema;          // questions a topic run of a teacher's bank asks
    bool raton = false;                         // a terminal's clicks choose as keys do
    std::string alumno = {};                    // whose run a terminal records; none: nothing is recorded
    std::string clase = {};                     // the class recorded into, or the one a report is about
    std::string resultados = {};                // the store; empty: the default one
    int conservar = 365;                        // days a class is kept
    const char* informe = nullptr;              // the report's file, "-" for standard output
    std::string a_borrar = {};                  // the class or the pupil to delete
    const char* notas = nullptr;                // the grades' CSV for Moodle, "-" for standard output
    bool por_numero = false;                    // the grades name pupils by ID number, not by e-mail
    bool si = false;                            // a deletion goes ahead without asking
    const char* copia = nullptr;                // the file a copy of the store goes to
};

struct Opcion {
    const char* larga;
    char corta = 0;
    const char* valor = nullptr;  // its value as --help names it; none: it takes no value
    bool varios = false;          // its values are the names after the options (or one after "=")
    const char* falta = "valor";  // how the message of a missing value names it
    unsigned modo = 0;            // the mode it chooses, if any
    bool termina = false;         // its mode runs at once, whatever follows
    unsigned con = ~0u;           // the modes it goes with
    bool graba = false;           // when playing, only with --alumno
    bool de_banco = false;        // only with --preguntas, or when checking a bank
    // Its value into the struct; the message to show when the value is wrong.
    std::string (*lee)(Ordenes&, const char* valor) = nullptr;
    int (*ejecuta)(const Ordenes&) = nullptr;  // its mode's run: the exit status
    std::string ayuda = {};                    // for --help, which wraps it
};

std::span<const Opcion> opciones();

struct Lectura {
    Ordenes ordenes = {};
    std::string problema = {};  // empty when the options are well written
};

Lectura lee_ordenes(int argc, char** argv);

// From the options to the exit status: 0 done, 1 a bad bank or file, 2 a bad option.
int ordenes(int argc, char** argv);

}  // namespace cli
