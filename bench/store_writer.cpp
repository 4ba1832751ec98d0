// The store's writer flat out: a classroom's pupils answering as fast as events can be queued, into a
// real SQLite file. Prints the answers per second it keeps up with, and the bytes the file takes per 1,000
// answers. A class of 200 pupils answers a few hundred times a second at the very most.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "resultados/open.h"
#include "resultados/writer.h"

namespace {

using namespace resultados;

constexpr int pupils = 200;
constexpr int topics_each = 30;  // every topic of the built-in bank
constexpr int questions_a_topic = 3;

// One pupil's whole run: every question shown, one wrong answer in three before the right one.
void queue_pupil(Writer& writer, int pupil, std::int64_t& answers) {
    const std::string name = "Alumno " + std::to_string(pupil);
    const std::string source = "fuente-" + std::to_string(pupil);
    std::int64_t number = 0;
    const auto add = [&](auto what) {
        writer.add(Event{{source, ++number}, "Banco de pruebas", name, number, what});
    };
    add(Joined{});
    for (int t = 0; t < topics_each; ++t) {
        const std::string topic = "Tema " + std::to_string(t);
        for (int q = 0; q < questions_a_topic; ++q) {
            add(QuestionShown{
                "Categoría " + std::to_string(t / 5),
                topic,
                "¿Pregunta " + std::to_string(q) + " del tema " + std::to_string(t) + "?",
                {"Primera respuesta", "Segunda respuesta", "Tercera respuesta", "Cuarta", "Quinta"},
                1});
            const std::int64_t shown = number;
            if ((pupil + t + q) % 3 == 0) {
                add(Answered{shown, 0, false, 1, 4'200});
                ++answers;
            }
            add(Answered{shown, 1, true, (pupil + t + q) % 3 == 0 ? 2 : 1, 6'300});
            ++answers;
        }
        add(TopicDone{"Categoría " + std::to_string(t / 5), topic, 1, 0, 2, questions_a_topic, 0});
    }
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    const std::string path = folder + "/resultados.sqlite";
    std::int64_t answers = 0;
    double seconds = 0;
    {
        auto store = open_store(path, Opening::create);
        Writer writer(*store);
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < pupils; ++p) queue_pupil(writer, p, answers);
        if (!writer.flush()) {
            std::fprintf(stderr, "bench_store: %s\n", writer.state().problem.c_str());
            return 1;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    struct stat file {};
    stat(path.c_str(), &file);
    std::filesystem::remove_all(folder);
    std::printf("writer: %d pupils, %lld answers in %.2f s: %.0f answers per second kept up with\n", pupils,
                static_cast<long long>(answers), seconds, static_cast<double>(answers) / seconds);
    std::printf("store: %lld bytes for %lld answers: %.0f bytes per 1,000 answers\n",
                static_cast<long long>(file.st_size), static_cast<long long>(answers),
                1000.0 * static_cast<double>(file.st_size) / static_cast<double>(answers));
    return 0;
}
