#pragma once

#include "declara.h"

// The question bank: five topics per category, in topic order.
extern const tema temas_historia[5];
extern const tema temas_geografi[5];
extern const tema temas_ciencias[5];
extern const tema temas_humanida[5];
extern const tema temas_lenguaje[5];
extern const tema temas_artes[5];

// The topic runners, trivel_XY for category X and topic Y.
void trivel_00();
void trivel_01();
void trivel_02();
void trivel_03();
void trivel_04();
void trivel_10();
void trivel_11();
void trivel_12();
void trivel_13();
void trivel_14();
void trivel_20();
void trivel_21();
void trivel_22();
void trivel_23();
void trivel_24();
void trivel_30();
void trivel_31();
void trivel_32();
void trivel_33();
void trivel_34();
void trivel_40();
void trivel_41();
void trivel_42();
void trivel_43();
void trivel_44();
void trivel_50();
void trivel_51();
void trivel_52();
void trivel_53();
void trivel_54();
