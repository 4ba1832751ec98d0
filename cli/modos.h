#pragma once

#include <string>

#include "ordenes.h"

// Each mode's run, one file each, and the readers of the values only one mode takes.
namespace cli {

int juega(const Ordenes& ordenes);  // juega.cpp

int juega_en_la_pagina(const Ordenes& ordenes);  // pagina.cpp
std::string lee_socket_del_alumno(Ordenes& ordenes, const char* valor);

int comprueba(const Ordenes& ordenes);  // comprueba.cpp

int exporta(const Ordenes& ordenes);  // exporta.cpp

int abre_el_aula(const Ordenes& ordenes);  // aula.cpp
std::string lee_direccion(Ordenes& ordenes, const char* valor);
std::string lee_maximo(Ordenes& ordenes, const char* valor);

int muestra_ayuda(const Ordenes& ordenes);  // ayuda.cpp
int muestra_version(const Ordenes& ordenes);

}  // namespace cli
