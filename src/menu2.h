#pragma once

#include "declara.h"

void frame3(int x1, int y1, int x2, int y2);
void pon_pregunta(const preguntas* pregunta, int col, int lin, int n);
int opcion_pregunta(const preguntas* pregunta, int col, int lin, int n);
