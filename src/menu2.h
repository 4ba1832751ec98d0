#pragma once

#include "declara.h"

void frame3(int x1, int y1, int x2, int y2);
// How many options the question has: the slots before the first empty one.
int num_opciones(const preguntas& p);
void pon_pregunta(const preguntas* pregunta, int col, int lin, int n);
int opcion_pregunta(const preguntas* pregunta, int col, int lin, int n);
