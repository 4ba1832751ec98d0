/*
 * Picks the question indices for a run, while the caller's sorteo carries over between runs either
 * the marks of the random draw or the starting point in file order.
 */
#include "sorteo.h"

#include <algorithm>

sorteo sorteo_de(std::size_t preguntas) { return {std::vector<bool>(preguntas, false), 0}; }

namespace {

std::vector<std::size_t> en_orden(sorteo& s, std::size_t cuantas) {
    const std::size_t total = s.vistas.size();
    std::vector<std::size_t> elegidas;
    // Wraps past the end: with 5 questions, siguiente 3 and cuantas 3, this gives 3, 4, 0 and the
    // next run starts at 1.
    for (std::size_t i = 0; i < cuantas; ++i) elegidas.push_back((s.siguiente + i) % total);
    s.siguiente = (s.siguiente + cuantas) % total;
    return elegidas;
}

}  // namespace

std::vector<std::size_t> sortea(sorteo& s, std::size_t cuantas, std::mt19937* azar) {
    // Without this cap the random loop would never end, as elegidas takes each index once.
    cuantas = std::min(cuantas, s.vistas.size());
    if (azar == nullptr) return en_orden(s, cuantas);
    std::vector<std::size_t> elegidas;
    while (elegidas.size() < cuantas) {
        std::vector<std::size_t> sin_ver;
        for (std::size_t q = 0; q < s.vistas.size(); ++q)
            if (!s.vistas[q] && std::find(elegidas.begin(), elegidas.end(), q) == elegidas.end())
                sin_ver.push_back(q);
        // Every question has come: they all may come again, but for those of this very run.
        if (sin_ver.empty()) {
            // This also clears the marks of this run's earlier picks, so from here only the search
            // in elegidas keeps them out.
            std::fill(s.vistas.begin(), s.vistas.end(), false);
            continue;
        }
        const std::size_t q = sin_ver[(*azar)() % sin_ver.size()];
        s.vistas[q] = true;
        elegidas.push_back(q);
    }
    return elegidas;
}
