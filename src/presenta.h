#pragma once

#include "declara.h"

void titulo();
void continuar();
void final();
void resultado();
void correcto();
void mostrar(const correctas* correcta, const preguntas* pregunta);
