#pragma once

#include "declara.h"

void titulo();
void continuar();
void final();
void resultado();
void correcto();
// Asks the topic's questions in order (three in the built-in bank) and shows the result at the end.
void mostrar(const correctas* correcta, const preguntas* pregunta, int cuantas = 3);
