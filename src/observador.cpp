/*
 * Keeps the one current listener as a plain pointer, null at first.
 */
#include "observador.h"

namespace {
observador* escucha = nullptr;
}  // namespace

void pon_observador(observador* quien) { escucha = quien; }
observador* el_observador() { return escucha; }
