// The store's writer flat out: a classroom's pupils answering as fast as events can be queued, into a
// real SQLite file (or the PostgreSQL database given as the argument). Prints the answers per second it keeps
// up with, the time the teacher's live view takes to read the class back, and for a file the bytes it takes
// per 1,000 answers. A class of 200 pupils answers a few hundred times a second at the very most. With a
// count of writers, that many servers write a class of 200 pupils each into the one store at once. Where the
// classroom server is built, the same class goes through the server's own path as well: each event as its
// pupil's quiz sends it, checked, in the teacher's live view and on to the writer. `bench_store LOCATION
// compartida` measures the shared class's reading instead (shared_class_reads).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resultados/class_reading.h"
#include "resultados/open.h"
#include "resultados/writer.h"
#if TRIVEL_BENCH_CLASSROOM
#include "aula/class_record.h"
#endif

namespace {

using namespace resultados;

constexpr int pupils = 200;
constexpr int topics_each = 30;  // every topic of the built-in bank
constexpr int questions_a_topic = 3;

// One pupil's whole run: every question shown, one wrong answer in three before the right one.
void queue_pupil(const std::function<void(Event)>& sink, int pupil, std::int64_t& answers) {
    const std::string name = "Alumno " + std::to_string(pupil);
    const std::string source = "fuente-" + std::to_string(pupil);
    std::int64_t number = 0;
    const auto add = [&](auto what) {
        sink(Event{{source, ++number}, "Banco de pruebas", name, number, what});
    };
    // Joining is the server's own event, outside the numbers of the pupil's quiz.
    sink(Event{{source, 0}, "Banco de pruebas", name, 0, Joined{}});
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

// Each writer has a store and a writer thread of its own, as each server does; their pupils differ.
double write_together(const std::string& location, int writers, std::int64_t& answers) {
    std::vector<std::unique_ptr<Store>> stores;
    for (int w = 0; w < writers; ++w) stores.push_back(open_store(location, Opening::create));
    std::vector<std::int64_t> counted(static_cast<std::size_t>(writers), 0);
    std::vector<std::string> problems(static_cast<std::size_t>(writers));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            const auto at = static_cast<std::size_t>(w);
            Writer writer(*stores[at]);
            for (int p = 0; p < pupils; ++p)
                queue_pupil([&](Event e) { writer.add(std::move(e)); }, w * pupils + p, counted[at]);
            if (!writer.flush()) problems[at] = writer.state().problem;
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& problem : problems)
        if (!problem.empty()) throw StoreError(problem);
    for (const std::int64_t c : counted) answers += c;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A class of 2,000 pupils on four servers (500 each, every topic: 90 questions and 120 answers each) in the
// one store, then one second of it (every other pupil shown a question and answering it) and each server's
// reading of that second for the teacher's page: the class read whole, as every server did each second
// before, against a reading kept up to date that asks only for what is new.
void shared_class_reads(const std::string& location) {
    constexpr int servers = 4, pupils_each = 500;
    const std::string class_name = "Banco de pruebas";
    std::vector<std::unique_ptr<Store>> stores;
    for (int s = 0; s < servers; ++s) stores.push_back(open_store(location, Opening::create));
    std::int64_t answers = 0;
    std::vector<std::thread> writing;
    std::vector<std::int64_t> counted(servers, 0);
    std::vector<std::string> problems(servers);
    for (int s = 0; s < servers; ++s)
        writing.emplace_back([&, s] {
            const auto at = static_cast<std::size_t>(s);
            Writer writer(*stores[at]);
            for (int p = 0; p < pupils_each; ++p)
                queue_pupil([&](Event e) { writer.add(std::move(e)); }, s * pupils_each + p, counted[at]);
            if (!writer.flush()) problems[at] = writer.state().problem;
        });
    for (std::thread& t : writing) t.join();
    for (const std::string& problem : problems)
        if (!problem.empty()) throw StoreError(problem);
    for (const std::int64_t c : counted) answers += c;
    // The readings of a class going on: each server read it a second ago, and the class's start is past
    // the overlap a reading asks for again.
    std::this_thread::sleep_for(reading_overlap + std::chrono::milliseconds(500));
    std::vector<ClassReading> readings(servers);
    for (int s = 0; s < servers; ++s) readings[static_cast<std::size_t>(s)].read(*stores[s], class_name);
    const UnixMillis readings_since =
        stores[0]->class_changes(stores[0]->classes().back().id, std::nullopt).read_at -
        reading_overlap.count();
    for (int s = 0; s < servers; ++s) {
        std::vector<Event> second;
        for (int p = s * pupils_each; p < (s + 1) * pupils_each; p += 2) {
            const std::string name = "Alumno " + std::to_string(p), source = "segundo-" + std::to_string(p);
            second.push_back({{source, 1},
                              class_name,
                              name,
                              1,
                              QuestionShown{"Categoría 0", "Tema 0", "¿Otra?", {"Sí", "No"}, 0}});
            second.push_back({{source, 2}, class_name, name, 2, Answered{1, 0, true, 1, 2'000}});
        }
        stores[static_cast<std::size_t>(s)]->write(second);
    }
    double whole = 0, asked = 0, kept = 0;
    for (int s = 0; s < servers; ++s) {
        Store& store = *stores[static_cast<std::size_t>(s)];
        auto start = std::chrono::steady_clock::now();
        const std::int64_t id = store.class_by_name(class_name)->id;
        store.pupils(id);
        store.questions(id);
        store.seats(class_name);
        store.barred_names(class_name);
        whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        const ClassChanges changes = store.class_changes(id, readings_since);
        asked += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        readings[static_cast<std::size_t>(s)].read(store, class_name);
        kept += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf(
        "shared class: %d pupils on %d servers, %lld answers; one second's reading per server: the class "
        "read "
        "whole %.1f ms; only what is new: %.1f ms from the store, %.1f ms with the class brought up to "
        "date\n",
        servers * pupils_each, servers, static_cast<long long>(answers), whole / servers, asked / servers,
        kept / servers);
}

#if TRIVEL_BENCH_CLASSROOM
// The class through the server's path into a file of its own: the seconds it took, all written.
double through_the_classroom(const std::string& location, std::int64_t& answers) {
    aula::RecordOptions options;
    options.class_name = "Banco de pruebas";
    options.store = location;
    aula::ClassRecord record(std::move(options), [](const std::string&) {});
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < pupils; ++p)
        queue_pupil(
            [&](Event e) {
                if (std::holds_alternative<Joined>(e.what)) return record.joined(e.pupil);
                if (!record.event(e.pupil, *aula::event_message(e)).empty())
                    throw StoreError("evento rechazado");
            },
            p, answers);
    if (!record.flush()) throw StoreError(record.store_problem());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string folder = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    if (argc > 2 && std::string(argv[2]) == "compartida") {
        try {
            shared_class_reads(argv[1]);
        } catch (const StoreError& e) {
            std::fprintf(stderr, "bench_store: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    const bool file_store = argc < 2;
    const std::string location = file_store ? folder + "/resultados.sqlite" : argv[1];
    const int writers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::int64_t answers = 0, classroom_answers = 0;
    double seconds = 0, classroom_seconds = 0;
    double live_view = 0;
    try {
#if TRIVEL_BENCH_CLASSROOM
        if (file_store) classroom_seconds = through_the_classroom(folder + "/aula.sqlite", classroom_answers);
#endif
        seconds = write_together(location, writers, answers);
        auto store = open_store(location, Opening::existing);
        const auto start = std::chrono::steady_clock::now();
        store->pupils(store->classes().back().id);
        live_view =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    } catch (const StoreError& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
    struct stat file {};
    if (file_store) stat(location.c_str(), &file);
    std::filesystem::remove_all(folder);
    std::printf("writer%s: %d pupils, %lld answers in %.2f s: %.0f answers per second kept up with\n",
                writers > 1 ? ("s of " + std::to_string(writers) + " servers at once").c_str() : "",
                pupils * writers, static_cast<long long>(answers), seconds,
                static_cast<double>(answers) / seconds);
    if (classroom_seconds > 0)
        std::printf(
            "through the classroom (each event checked, in the live view, to the writer): %lld answers in "
            "%.2f s: %.0f answers per second kept up with\n",
            static_cast<long long>(classroom_answers), classroom_seconds,
            static_cast<double>(classroom_answers) / classroom_seconds);
    std::printf("live view: the class's %d pupils read back in %.1f ms\n", pupils * writers, live_view);
    if (file_store)
        std::printf("store: %lld bytes for %lld answers: %.0f bytes per 1,000 answers\n",
                    static_cast<long long>(file.st_size), static_cast<long long>(answers),
                    1000.0 * static_cast<double>(file.st_size) / static_cast<double>(answers));
    return 0;
}
