/*
 * Key reading and the drop-down menu; opcion_menu gives category * 10 + topic, or -1.
 */
#pragma once

#include "declara.h"

int get_tecla();
int tecla();

void pon_menu(menus menu);
void pon_submenu(menus menu, std::int16_t opcion);
void quita_submenu(menus menu, std::int16_t opcion);
std::int16_t opcion_menu(menus menu);
