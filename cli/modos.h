#pragma once

#include <functional>
#include <string>

#include "ordenes.h"
#include "resultados/events.h"
#include "resultados/report.h"

// Each mode's run, one file each, and the readers of the values only one mode takes.
namespace cli {

int juega(const Ordenes& ordenes);  // juega.cpp

int comprueba(const Ordenes& ordenes);  // comprueba.cpp

int exporta(const Ordenes& ordenes);  // exporta.cpp

int abre_el_aula(const Ordenes& ordenes);  // aula.cpp
std::string lee_direccion(Ordenes& ordenes, const char* valor);
std::string lee_maximo(Ordenes& ordenes, const char* valor);
std::string lee_limite(Ordenes& ordenes, const char* valor);
std::string lee_por_equipo(Ordenes& ordenes, const char* valor);
std::string lee_proxy(Ordenes& ordenes, const char* valor);
std::string lee_nombre(Ordenes& ordenes, const char* valor);
std::string ayuda_de_limites();  // what --help says of --limite

// resultados.cpp: recording a terminal run, and the store's reports and deletions.
std::string lee_alumno(Ordenes& ordenes, const char* valor);
std::string lee_clase(Ordenes& ordenes, const char* valor);
std::string lee_resultados(Ordenes& ordenes, const char* valor);
std::string lee_conservar(Ordenes& ordenes, const char* valor);
std::string lee_informe(Ordenes& ordenes, const char* valor);
std::string lee_clase_a_borrar(Ordenes& ordenes, const char* valor);
std::string lee_alumno_a_borrar(Ordenes& ordenes, const char* valor);
// Opens the store when --alumno asks for a recording, before the terminal is taken: false when it cannot,
// said on stderr. Nothing is recorded until empieza_a_grabar, once the terminal is there.
bool abre_la_grabacion(const Ordenes& ordenes);
void empieza_a_grabar(const Ordenes& ordenes, const resultados::ClassStarted& banco);
int informa(const Ordenes& ordenes);
int lista_clases(const Ordenes& ordenes);
int borra_clase(const Ordenes& ordenes);
int borra_alumno(const Ordenes& ordenes);
int copia_el_almacen(const Ordenes& ordenes);
// The class asked for by --clase, or else the last one: a report is of the class just given, as a rule.
resultados::ClassSummary clase_pedida_o_ultima(resultados::Store& almacen, const std::string& clase);
// That class's report, read from the store of --resultados. Throws StoreError.
resultados::Report informe_pedido(const Ordenes& ordenes);
// Into the file, or to the standard output for "-": false when it could not (errno says why).
bool escribe_en(const char* nombre, const std::string& bytes);
// Any failure of the store, said as the teacher's message: exit status 1.
int con_el_almacen(const std::function<int()>& trabajo);

int analiza(const Ordenes& ordenes);  // analisis.cpp

// notas.cpp: the grades for Moodle's gradebook.
std::string lee_notas(Ordenes& ordenes, const char* valor);
std::string lee_identificador(Ordenes& ordenes, const char* valor);
int escribe_notas(const Ordenes& ordenes);

int muestra_ayuda(const Ordenes& ordenes);  // ayuda.cpp
int muestra_version(const Ordenes& ordenes);

}  // namespace cli
