// Each question's analysis for a large class: 2,000 pupils who each saw 90 questions (every question of the
// built-in bank's size), read as a store gives them back, told apart by their texts and analysed. The
// teacher's page does this at every refresh, so it must stay well under a refresh: the target is 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "analisis/analysis.h"

namespace {

using resultados::ShownQuestion;

constexpr int pupils = 2'000;
constexpr int questions = 90;
constexpr double target_ms = 50;

// Pupil p knows question q when its difficulty is below their ability; the options come in a rotated order.
std::vector<ShownQuestion> class_shown() {
    std::vector<ShownQuestion> all;
    all.reserve(static_cast<std::size_t>(pupils) * questions);
    for (int p = 0; p < pupils; ++p)
        for (int q = 0; q < questions; ++q) {
            std::vector<std::string> options = {"Primera respuesta", "Segunda respuesta", "Tercera respuesta",
                                                "Cuarta", "Quinta"};
            std::rotate(options.begin(), options.begin() + (p % 5), options.end());
            const int right = (5 - p % 5) % 5;
            const bool knows = (q * 37 % 100) < (p * 53 % 100);
            const int chosen = knows ? right : (right + 1 + q % 4) % 5;
            all.push_back({"Alumno " + std::to_string(p),
                           "Categoría " + std::to_string(q / 15),
                           "Tema " + std::to_string(q / 3),
                           "¿Pregunta " + std::to_string(q) + "?",
                           options,
                           right,
                           1'000LL * (p * questions + q),
                           std::nullopt,
                           {{chosen, knows, 1, 4'000}}});
        }
    return all;
}

}  // namespace

int main() {
    const std::vector<ShownQuestion> shown = class_shown();
    std::vector<double> times;
    std::size_t warnings = 0;
    for (int run = 0; run < 15; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const analisis::Analysis analysis = analisis::analyse(analisis::first_sights(shown));
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        warnings = static_cast<std::size_t>(std::count_if(
            analysis.questions.begin(), analysis.questions.end(),
            [](const analisis::QuestionFigures& q) { return q.warning != analisis::Warning::none; }));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf(
        "analysis: %d pupils x %d questions (%zu sights, %zu warnings) in %.1f ms, median of %zu runs "
        "(fastest %.1f ms, slowest %.1f ms)\n",
        pupils, questions, shown.size(), warnings, median, times.size(), times.front(), times.back());
    const bool met = median < target_ms;
    std::printf("%s: under %.0f ms\n", met ? "met" : "MISSED", target_ms);
    return met ? 0 : 1;
}
