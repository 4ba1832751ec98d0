#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Which questions of a teacher's topic each run asks. Drawn at random, those not yet shown in this run of
// the program come first, so that every pupil starts somewhere else and no question comes twice before
// all have come; in the file's order, each run goes on where the last one stopped.
struct sorteo {
    std::vector<bool> vistas;   // shown since every question last came
    std::size_t siguiente = 0;  // in the file's order: where the next run starts
};

sorteo sorteo_de(std::size_t preguntas);

// The indices of the next run's questions, `cuantas` of them (all, if the topic has fewer), in the order
// they are asked; at random from `azar`, or in the file's order without it.
std::vector<std::size_t> sortea(sorteo& s, std::size_t cuantas, std::mt19937* azar);
