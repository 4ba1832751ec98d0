#pragma once

#include <cstdint>
#include <optional>

#include "gift/bank.h"

// How many questions a topic run of a teacher's bank asks, unless told otherwise, and at most.
inline constexpr int preguntas_por_tema = 3;
inline constexpr int max_preguntas_por_tema = 10;

struct juego_propio {
    // Each time a question comes up in a run its options are shuffled by a source of this seed (but for
    // true or false), and each run's questions are drawn by it; without one, the file's order.
    std::optional<std::uint32_t> semilla;
    int por_tema = preguntas_por_tema;  // 1 to max_preguntas_por_tema
};

// The whole program on a teacher's bank: the same menu, question screen and topic runs as the built-in
// bank, with that bank's categories, topics and questions. The result is the exit status.
int trivel1(const gift::Bank& banco, const juego_propio& juego);
