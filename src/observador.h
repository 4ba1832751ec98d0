#pragma once

#include <chrono>

#include "declara.h"

// Whoever listens to the quiz: what it asked and how it was answered, as it happens. Nobody listens unless
// the program sets a listener; the quiz never knows what becomes of what it tells. Texts are the screen's own
// (code page 437, padded as shown).
class observador {
  public:
    virtual ~observador() = default;
    // A topic run begins: the category's label on the bar and the topic's entry in its list.
    virtual void tema_empieza(const char* categoria, const char* tema) = 0;
    // A question on screen for the first time; correcta is its right option, from 0.
    virtual void pregunta_mostrada(const preguntas& pregunta, int correcta) = 0;
    // An answer, the intento-th, that long after the question was first shown.
    virtual void respuesta(int opcion, bool acertada, int intento, std::chrono::milliseconds desde) = 0;
    virtual void salto(std::chrono::milliseconds desde) = 0;
    // The run's result, as its last screen counts it.
    virtual void tema_terminado(int errores, int saltos) = 0;
};

// The listener from now on; nullptr for none.
void pon_observador(observador* quien);
observador* el_observador();
